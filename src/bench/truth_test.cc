#include "bench/truth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace lorvane {
namespace {

TEST(CountOutOfOrder, CountsItemsThatComeAfterAHigherOne) {
  struct Case {
    std::vector<uint64_t> numbers;
    int64_t want;
  };
  const Case cases[] = {
      {{}, 0},
      {{0, 1, 2, 3}, 0},
      {{1, 3, 2, 4}, 1},
      {{3, 2, 1}, 2},
      {{5, 1, 2, 3, 4}, 4},
      {{2, 2, 3}, 0},  // the same number again is not out of order
      {{4, 0, 5, 1}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountOutOfOrder(c.numbers), c.want) << ::testing::PrintToString(c.numbers);
  }
}

// Five probes 10 us apart; the third was dropped, the fourth's answer came before the second's.
std::vector<DatagramTruth> fiveProbes() {
  const int64_t t0 = 1'700'000'000'000'000'000;
  std::vector<DatagramTruth> d(5);
  const int64_t delay[] = {2000, 9000, 0, 1000, 4000};
  const int64_t back[] = {300, 500, 0, 200, 400};  // from forwarding to the answer passed back
  const int64_t rank[] = {0, 2, -1, 1, 3};
  for (size_t i = 0; i < d.size(); ++i) {
    d[i].Index = i;
    d[i].Arrived = t0 + static_cast<int64_t>(i) * 10'000;
    d[i].Plan.Delay = Duration(delay[i]);
    if (rank[i] < 0) {
      d[i].Plan.Dropped = true;
      continue;
    }
    d[i].Forwarded = d[i].Arrived + delay[i] + 50;
    d[i].Answered = d[i].Forwarded + back[i];
    d[i].AnswerRank = rank[i];
  }
  return d;
}

TEST(SummariseDatagrams, GivesTheFiguresOfAPerfectToolFromTheRecord) {
  const TruthSummary s = SummariseDatagrams(fiveProbes());

  const std::vector<Duration> rtts = {Duration(2350), Duration(9550), Duration(1250),
                                      Duration(4450)};
  Stats want = CalculateStats("UDP", 5, rtts);
  want.OutOfOrder = 1;
  EXPECT_EQ(s.RoundTrips, want);
  EXPECT_EQ(s.RoundTrips.Lost, 1);

  const std::vector<Duration> delays = {Duration(2050), Duration(9050), Duration(1050),
                                        Duration(4050)};
  EXPECT_EQ(s.Delays, CalculateStats("UDP", 5, delays));
}

TEST(SummariseChunks, TimesEachChunkFromArrivalToItsEcho) {
  std::vector<ChunkTruth> chunks(3);
  for (size_t i = 0; i < chunks.size(); ++i) {
    chunks[i].Index = i;
    chunks[i].Bytes = 64;
    chunks[i].Arrived = 1000 * static_cast<int64_t>(i + 1);
    chunks[i].Forwarded = chunks[i].Arrived + 100 * static_cast<int64_t>(i + 1);
    chunks[i].Answered = chunks[i].Forwarded + 10;
  }
  chunks[2].Answered = 0;  // the connection closed first
  const TruthSummary s = SummariseChunks(chunks);
  EXPECT_EQ(s.RoundTrips, CalculateStats("TCP", 3, std::vector{Duration(110), Duration(210)}));
  EXPECT_EQ(s.Delays,
            CalculateStats("TCP", 3, std::vector{Duration(100), Duration(200), Duration(300)}));
}

TEST(TruthJSON, CarriesTheSettingsTheSummariesAndEveryRecord) {
  RelayTruth t;
  t.Impairment.LossPercent = 20;
  t.Impairment.RandomStart = 99;
  t.ProbeSize = 64;
  t.Datagrams = fiveProbes();
  t.PassedThrough = 2;
  t.Chunks.push_back(ChunkTruth{.Index = 0, .Connection = 0, .Bytes = 64, .Arrived = 5,
                                .Planned = Duration(7), .Forwarded = 12, .Answered = 20});

  const auto doc = nlohmann::json::parse(TruthJSON(t), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["settings"]["loss_percent"], 20.0);
  EXPECT_EQ(doc["settings"]["random_start"], 99);
  EXPECT_EQ(doc["settings"]["probe_size"], 64);
  EXPECT_EQ(doc["udp"]["passed_through"], 2);
  EXPECT_EQ(doc["udp"]["summary"]["round_trips"]["lost"], 1);
  EXPECT_EQ(doc["udp"]["summary"]["round_trips"]["out_of_order"], 1);
  EXPECT_EQ(doc["udp"]["summary"]["round_trips"]["median_ns"],
            SummariseDatagrams(t.Datagrams).RoundTrips.MedianRTT.count());
  ASSERT_EQ(doc["udp"]["datagrams"].size(), 5u);
  EXPECT_EQ(doc["udp"]["datagrams"][2]["dropped"], true);
  EXPECT_EQ(doc["udp"]["datagrams"][3]["answer_rank"], 1);
  EXPECT_EQ(doc["udp"]["datagrams"][1]["arrived"], t.Datagrams[1].Arrived);
  ASSERT_EQ(doc["tcp"]["chunks"].size(), 1u);
  EXPECT_EQ(doc["tcp"]["chunks"][0]["planned_delay_ns"], 7);
  EXPECT_EQ(doc["tcp"]["summary"]["round_trips"]["median_ns"], 15);
}

}  // namespace
}  // namespace lorvane
