// Stats: one protocol's measurement (loss, round trips, jitter, reordering and a verdict),
// and CalculateStats, which builds it from a sent count and the measured round trips. The
// thresholds that judge it are in metrics/quality.h. Plain values; the functions are pure
// and thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/duration.h"

namespace lorvane {

// "EXCELLENT", "FAIR" or "POOR"; the run's overall verdict uses the same words.
using VerdictStatus = std::string;
inline constexpr const char* VerdictExcellent = "EXCELLENT";
inline constexpr const char* VerdictFair = "FAIR";
inline constexpr const char* VerdictPoor = "POOR";

struct Stats {
  std::string Protocol;  // "TCP", "UDP" or "ICMP"
  int64_t Sent = 0;
  int64_t Received = 0;
  int64_t Lost = 0;
  double LossPercent = 0;  // 0 to 100
  int64_t OutOfOrder = 0;  // replies that arrived after one with a higher sequence number
  Duration MinRTT{0};
  Duration MaxRTT{0};
  Duration AvgRTT{0};     // mean, truncated to whole nanoseconds
  Duration MedianRTT{0};
  Duration Jitter{0};     // RFC 3550 estimator (gain 1/16) over successive round trips
  VerdictStatus Verdict;
  std::string VerdictMsg;
  // UDP: the system reported the server's port unreachable during the probe. Not part of
  // the JSON report.
  bool PortRefused = false;

  bool operator==(const Stats&) const = default;
};

// The share of `sent` probes that got no reply, 0 to 100; 0 when nothing was sent. The
// division comes first: 1 of 3 lost is 33.33333333333333, not 33.333333333333336.
double PercentLost(int64_t sent, int64_t received);

// The RFC 3550 interarrival-jitter estimator (gain 1/16) over successive values in list
// order; 0 for fewer than two. Saturates at Duration's limit.
Duration JitterOf(std::span<const Duration> values);

// `rtts` are the round trips of the replies received, in the order the caller collected
// them (jitter depends on that order); the list is not changed. OutOfOrder stays 0. The
// verdict is JudgeEchoRecord's (metrics/quality.h).
Stats CalculateStats(const std::string& protocol, int64_t sent, std::span<const Duration> rtts);

}  // namespace lorvane
