// Duration: the one time quantity of the system, a signed 64-bit count of nanoseconds. It
// lives with the platform layer, the lowest one, so that every layer above can use it.
// Round trips, lookup times and timeouts are all held in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace lorvane {

using Duration = std::chrono::nanoseconds;

// Milliseconds for printing: whole microseconds (truncated toward zero) divided by 1000,
// so 1,234,567 ns gives 1.234 and never 1.235.
inline double durationToMs(Duration d) {
  return static_cast<double>(d.count() / 1000) / 1000.0;
}

// `ms` milliseconds as a Duration; beyond its range the result stays at Duration's limit
// instead of wrapping around (a timeout of 2^63-1 ms is practically forever, not negative).
constexpr Duration SaturatingMilliseconds(int64_t ms) {
  constexpr int64_t kPerMs = 1'000'000;
  if (ms > std::numeric_limits<int64_t>::max() / kPerMs) return Duration::max();
  if (ms < std::numeric_limits<int64_t>::min() / kPerMs) return Duration::min();
  return Duration(ms * kPerMs);
}

}  // namespace lorvane
