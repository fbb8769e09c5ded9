#include "metrics/stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

constexpr Duration ms(int64_t v) { return Duration(v * 1'000'000); }
constexpr Duration ns(int64_t v) { return Duration(v); }

const char* const kExcellent = "Отлично: Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
const char* const kFair =
    "Удовлетворительно: Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";
const char* const kPoor =
    "Проблема: Потери > 2% или джиттер > 50мс. Работа в RDP будет некомфортной, проблема на линии "
    "связи.";
const char* const kTotalLoss = "100% потеря пакетов. Сервер недоступен или соединение разорвано.";

TEST(CalculateStats, EmptyListIsTotalLossWhateverTheSentCount) {
  const Stats hundred = CalculateStats("UDP", 100, {});
  EXPECT_EQ(hundred, (Stats{.Protocol = "UDP", .Sent = 100, .Received = 0, .Lost = 100,
                            .LossPercent = 100.0, .Verdict = "POOR", .VerdictMsg = kTotalLoss}));

  const Stats none = CalculateStats("TCP", 0, {});
  EXPECT_EQ(none.LossPercent, 0.0);
  EXPECT_EQ(none.Verdict, "POOR");
  EXPECT_EQ(none.VerdictMsg, kTotalLoss);
}

TEST(CalculateStats, SummarisesRoundTrips) {
  struct Case {
    const char* name;
    int64_t sent;
    std::vector<Duration> rtts;
    Duration min, max, avg, median;
    double loss;
  };
  const Case cases[] = {
      {"single entry", 3, {ms(5)}, ms(5), ms(5), ms(5), ms(5), 66.66666666666666},
      {"even count, unsorted", 4, {ms(40), ms(10), ms(30), ms(20)}, ms(10), ms(40), ms(25), ms(25), 0},
      {"truncating mean and median", 2, {ns(1), ns(2)}, ns(1), ns(2), ns(1), ns(1), 0},
      {"odd count median", 5, {ms(9), ms(1), ms(5), ms(3), ms(7)}, ms(1), ms(9), ms(5), ms(5), 0},
      {"one third lost", 3, {ms(1), ms(1)}, ms(1), ms(1), ms(1), ms(1), 33.33333333333333},
      {"all lost but one of 100", 100, {ms(2)}, ms(2), ms(2), ms(2), ms(2), 99.0},
  };
  for (const Case& c : cases) {
    const std::vector<Duration> before = c.rtts;
    const Stats s = CalculateStats("UDP", c.sent, c.rtts);
    EXPECT_EQ(c.rtts, before) << c.name << ": the list must not change";
    EXPECT_EQ(s.Protocol, "UDP") << c.name;
    EXPECT_EQ(s.Sent, c.sent) << c.name;
    EXPECT_EQ(s.Received, static_cast<int64_t>(c.rtts.size())) << c.name;
    EXPECT_EQ(s.Lost, c.sent - s.Received) << c.name;
    EXPECT_EQ(s.LossPercent, c.loss) << c.name;
    EXPECT_EQ(s.MinRTT, c.min) << c.name;
    EXPECT_EQ(s.MaxRTT, c.max) << c.name;
    EXPECT_EQ(s.AvgRTT, c.avg) << c.name;
    EXPECT_EQ(s.MedianRTT, c.median) << c.name;
    EXPECT_EQ(s.OutOfOrder, 0) << c.name;
  }
}

// Whatever round trips come in, the figures are the exact ones, never wrapped around.
TEST(CalculateStats, ExtremeRoundTripsNeverOverflow) {
  constexpr Duration kMax = Duration::max();
  constexpr Duration kMin = Duration::min();
  std::vector<Duration> alternating;
  for (int i = 0; i < 200; ++i) {
    alternating.push_back(kMin);
    alternating.push_back(kMax);
  }
  struct Case {
    const char* name;
    std::vector<Duration> rtts;
    Duration avg, median, jitter;
  };
  const Case cases[] = {
      {"two maxima", {kMax, kMax}, kMax, kMax, Duration(0)},
      // Steps of 1 ns move the estimate by a sixteenth: no whole nanosecond yet.
      {"three next to the maximum", {kMax, kMax - ns(1), kMax - ns(2)}, kMax - ns(1),
       kMax - ns(1), Duration(0)},
      // The sum is -1 ns, halved and truncated to 0; |D| = 2^64 - 1 ns, a sixteenth of which
      // is 2^60 ns as a double.
      {"maximum and minimum", {kMax, kMin}, ns(0), ns(0), Duration(int64_t{1} << 60)},
      // The estimate grows towards 2^64 ns, beyond Duration, and stays at its limit.
      {"minimum and maximum 200 times", alternating, ns(0), ns(0), kMax},
  };
  for (const Case& c : cases) {
    const Stats s = CalculateStats("UDP", static_cast<int64_t>(c.rtts.size()), c.rtts);
    EXPECT_EQ(s.AvgRTT, c.avg) << c.name;
    EXPECT_EQ(s.MedianRTT, c.median) << c.name;
    EXPECT_EQ(s.Jitter, c.jitter) << c.name;
  }
}

TEST(CalculateStats, JitterFollowsListOrderAndTruncates) {
  // 40, 10, 30, 20 ms: steps of 30, 20 and 10 ms folded in with gain 1/16.
  double j = 30e6 / 16;
  j += (20e6 - j) / 16;
  j += (10e6 - j) / 16;
  struct Case {
    std::vector<Duration> rtts;
    Duration jitter;
  };
  const Case cases[] = {
      {{ms(5)}, ns(0)},
      {{ms(10), ms(30), ms(10), ms(30)}, ns(3'520'507)},  // 3,520,507.8125 truncated
      {{ms(10), ms(10), ms(30), ms(30)}, ns(1'171'875)},
      {{ns(1), ns(2)}, ns(0)},  // 0.0625
      {{ms(40), ms(10), ms(30), ms(20)}, ns(static_cast<int64_t>(j))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalculateStats("UDP", 4, c.rtts).Jitter, c.jitter) << c.rtts.size() << " entries";
  }
}

TEST(CalculateStats, VerdictJudgesJitterInWholeMillisecondsAndLossExactly) {
  // Two entries whose difference d gives jitter d/16; pick d to land on a chosen jitter.
  auto withJitter = [](int64_t sent, int64_t received, Duration jitter) {
    std::vector<Duration> rtts(static_cast<size_t>(received), ms(10));
    rtts[received - 1] = ms(10) + jitter * 16;  // the last step alone makes the jitter
    return CalculateStats("UDP", sent, rtts);
  };
  struct Case {
    int64_t sent, received;
    Duration jitter;
    const char* verdict;
    const char* message;
  };
  const Case cases[] = {
      {100, 100, ns(19'999'999), "EXCELLENT", kExcellent},
      {100, 100, ns(20'000'000), "FAIR", kFair},
      {100, 98, ns(0), "FAIR", kFair},
      {100, 98, ns(50'999'999), "FAIR", kFair},
      {100, 98, ns(51'000'000), "POOR", kPoor},
      {100, 99, ns(0), "FAIR", kFair},  // any loss rules out EXCELLENT
      {49, 48, ns(0), "POOR", kPoor},   // 2.0408163265306123 %
      {3, 1, ns(0), "POOR", kPoor},
  };
  for (const Case& c : cases) {
    const Stats s = withJitter(c.sent, c.received, c.jitter);
    if (c.received > 1) {
      ASSERT_EQ(s.Jitter, c.jitter) << c.sent << "/" << c.received;
    }
    EXPECT_EQ(s.Verdict, c.verdict) << c.sent << "/" << c.received << " jitter " << c.jitter.count();
    EXPECT_EQ(s.VerdictMsg, c.message) << c.sent << "/" << c.received;
  }
  EXPECT_EQ(withJitter(49, 48, ns(0)).LossPercent, 2.0408163265306123);
}

}  // namespace
}  // namespace lorvane
