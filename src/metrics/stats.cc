#include "metrics/stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "metrics/quality.h"

namespace lorvane {

double PercentLost(int64_t sent, int64_t received) {
  if (sent <= 0) return 0;
  return static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
}

namespace {

// Sums and differences of round trips in 128 bits: 64-bit ones could overflow for a list of
// extreme values, and every mean or median of 64-bit values fits 64 bits again.
__extension__ typedef __int128 Wide;

// A jitter estimate beyond Duration's range stays at its limit.
Duration jitterFrom(double j) {
  if (j >= static_cast<double>(std::numeric_limits<int64_t>::max())) return Duration::max();
  return Duration(static_cast<int64_t>(j));
}

// Minimum, maximum, mean, median and jitter of a non-empty list of round trips.
void setRoundTrips(Stats& s, std::span<const Duration> rtts) {
  Wide sum = 0;
  s.MinRTT = s.MaxRTT = rtts.front();
  for (Duration rtt : rtts) {
    s.MinRTT = std::min(s.MinRTT, rtt);
    s.MaxRTT = std::max(s.MaxRTT, rtt);
    sum += rtt.count();
  }
  s.AvgRTT = Duration(static_cast<int64_t>(sum / static_cast<int64_t>(rtts.size())));

  std::vector<Duration> sorted(rtts.begin(), rtts.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t m = sorted.size() / 2;
  s.MedianRTT = sorted.size() % 2 == 1
                    ? sorted[m]
                    : Duration(static_cast<int64_t>(
                          (Wide(sorted[m - 1].count()) + sorted[m].count()) / 2));

  s.Jitter = JitterOf(rtts);
}

}  // namespace

Duration JitterOf(std::span<const Duration> values) {
  double j = 0.0;
  for (size_t i = 1; i < values.size(); ++i) {
    const Wide d = Wide(values[i].count()) - values[i - 1].count();
    j += (std::fabs(static_cast<double>(d)) - j) / 16.0;
  }
  return jitterFrom(j);
}

Stats CalculateStats(const std::string& protocol, int64_t sent, std::span<const Duration> rtts) {
  Stats s;
  s.Protocol = protocol;
  s.Sent = sent;
  s.Received = static_cast<int64_t>(rtts.size());
  s.Lost = s.Sent - s.Received;
  s.LossPercent = PercentLost(s.Sent, s.Received);
  if (!rtts.empty()) setRoundTrips(s, rtts);
  JudgeEchoRecord(s);
  return s;
}

}  // namespace lorvane
