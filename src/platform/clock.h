// Wall clock and sleeping, the two time services that differ between Windows and POSIX.
// Elapsed times use std::chrono::steady_clock directly. All functions are thread-safe.
#pragma once

#include <cstdint>

#include "platform/duration.h"

namespace lorvane {

// Nanoseconds since 1970-01-01T00:00:00 UTC with sub-microsecond resolution
// (on Windows the precise system time, not the 15.6 ms tick).
int64_t UnixNanosNow();

// Sleeps for at least `d` (nothing for zero or negative), without rounding up to the
// Windows scheduler tick, so that paced sending keeps its rate.
void SleepFor(Duration d);

}  // namespace lorvane
