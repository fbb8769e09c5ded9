// Wall clock and sleeping, the two time services that differ between Windows and POSIX.
// Elapsed times use std::chrono::steady_clock directly. All functions are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/duration.h"

namespace lorvane {

// Nanoseconds since 1970-01-01T00:00:00 UTC with sub-microsecond resolution
// (on Windows the precise system time, not the 15.6 ms tick).
int64_t UnixNanosNow();

// Sleeps for at least `d` (nothing for zero or negative), without rounding up to the
// Windows scheduler tick, so that paced sending keeps its rate.
void SleepFor(Duration d);

// Sleeps until `due` on the steady clock (nothing when it has passed), so that a schedule of
// due times doesn't drift by the time spent between reading the clock and sleeping. The last
// kSleepUntilSpin before `due` are spent reading the clock rather than asleep: a sleeping
// thread wakes some tens of microseconds late, which would show as error in a packet's
// send time, and reading the clock for this long costs little at the rates of a probe.
void SleepUntil(std::chrono::steady_clock::time_point due);
inline constexpr std::chrono::microseconds kSleepUntilSpin{100};

// While one lives, the calling thread's sleeps end as close to their time as the system
// allows: on Linux a timer slack of 1 ns instead of the default 50 us, by which every
// wake-up may otherwise come late; nothing on Windows, whose timers have no such slack.
// The destructor restores what was there; create and destroy it on the same thread.
struct PreciseSleeps {
  PreciseSleeps();
  ~PreciseSleeps();
  PreciseSleeps(const PreciseSleeps&) = delete;
  PreciseSleeps& operator=(const PreciseSleeps&) = delete;

  int64_t Previous = -1;  // the thread's timer slack before, ns; -1 when nothing was changed
};

}  // namespace lorvane
