#include "bench/truth.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace lorvane {

namespace {

using nlohmann::ordered_json;

ordered_json statsJSON(const Stats& s) {
  return {{"sent", s.Sent},
          {"received", s.Received},
          {"lost", s.Lost},
          {"loss_percent", s.LossPercent},
          {"out_of_order", s.OutOfOrder},
          {"min_ns", s.MinRTT.count()},
          {"median_ns", s.MedianRTT.count()},
          {"mean_ns", s.AvgRTT.count()},
          {"max_ns", s.MaxRTT.count()},
          {"jitter_ns", s.Jitter.count()}};
}

ordered_json summaryJSON(const TruthSummary& s) {
  return {{"round_trips", statsJSON(s.RoundTrips)}, {"applied_delays", statsJSON(s.Delays)}};
}

}  // namespace

int64_t CountOutOfOrder(std::span<const uint64_t> numbers) {
  int64_t count = 0;
  uint64_t highest = 0;
  bool any = false;
  for (const uint64_t n : numbers) {
    if (any && n < highest) {
      ++count;
    } else {
      highest = n;
      any = true;
    }
  }
  return count;
}

TruthSummary SummariseDatagrams(std::span<const DatagramTruth> datagrams) {
  std::vector<Duration> rtts;
  std::vector<Duration> delays;
  std::vector<std::pair<int64_t, uint64_t>> answers;  // rank, index
  for (const DatagramTruth& d : datagrams) {
    if (d.Forwarded != 0) delays.push_back(Duration(d.Forwarded - d.Arrived));
    if (d.Answered != 0) {
      rtts.push_back(Duration(d.Answered - d.Arrived));
      answers.emplace_back(d.AnswerRank, d.Index);
    }
  }
  std::sort(answers.begin(), answers.end());
  std::vector<uint64_t> order;
  for (const auto& a : answers) order.push_back(a.second);

  const auto sent = static_cast<int64_t>(datagrams.size());
  TruthSummary s{CalculateStats("UDP", sent, rtts), CalculateStats("UDP", sent, delays)};
  s.RoundTrips.OutOfOrder = CountOutOfOrder(order);
  return s;
}

TruthSummary SummariseChunks(std::span<const ChunkTruth> chunks) {
  std::vector<Duration> rtts;
  std::vector<Duration> delays;
  for (const ChunkTruth& c : chunks) {
    if (c.Forwarded != 0) delays.push_back(Duration(c.Forwarded - c.Arrived));
    if (c.Answered != 0) rtts.push_back(Duration(c.Answered - c.Arrived));
  }
  const auto sent = static_cast<int64_t>(chunks.size());
  return {CalculateStats("TCP", sent, rtts), CalculateStats("TCP", sent, delays)};
}

std::string TruthJSON(const RelayTruth& t) {
  const ImpairmentSettings& i = t.Impairment;
  ordered_json settings = {{"delay_ns", i.Delay.count()},
                           {"jitter_ns", i.Jitter.count()},
                           {"loss_percent", i.LossPercent},
                           {"reorder_percent", i.ReorderPercent},
                           {"reorder_hold_ns", i.ReorderHold.count()},
                           {"tcp_delay_ns", i.TCPDelay.count()},
                           {"tcp_jitter_ns", i.TCPJitter.count()},
                           {"random_start", i.RandomStart},
                           {"probe_size", t.ProbeSize}};
  ordered_json datagrams = ordered_json::array();
  for (const DatagramTruth& d : t.Datagrams) {
    datagrams.push_back({{"index", d.Index},
                         {"arrived", d.Arrived},
                         {"dropped", d.Plan.Dropped},
                         {"held_back", d.Plan.HeldBack},
                         {"planned_delay_ns", d.Plan.Delay.count()},
                         {"forwarded", d.Forwarded},
                         {"answered", d.Answered},
                         {"answer_rank", d.AnswerRank}});
  }
  ordered_json chunks = ordered_json::array();
  for (const ChunkTruth& c : t.Chunks) {
    chunks.push_back({{"index", c.Index},
                      {"connection", c.Connection},
                      {"bytes", c.Bytes},
                      {"arrived", c.Arrived},
                      {"planned_delay_ns", c.Planned.count()},
                      {"forwarded", c.Forwarded},
                      {"answered", c.Answered}});
  }
  const ordered_json doc = {{"settings", settings},
                            {"udp", {{"summary", summaryJSON(SummariseDatagrams(t.Datagrams))},
                                     {"passed_through", t.PassedThrough},
                                     {"unmatched_answers", t.UnmatchedAnswers},
                                     {"datagrams", datagrams}}},
                            {"tcp", {{"summary", summaryJSON(SummariseChunks(t.Chunks))},
                                     {"chunks", chunks}}}};
  return doc.dump(1) + "\n";
}

}  // namespace lorvane
