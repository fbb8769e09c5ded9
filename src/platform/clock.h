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
// due times doesn't drift by the time spent between reading the clock and sleeping. The
// system's timer wakes a thread late, by about 0.15 ms in the virtual machines measured, which
// would show as error in a paced packet's send time: so each thread learns from its own sleeps
// how late its timer wakes it, asks to be woken that much (and 20 us) before `due`, and
// spends what is left reading the clock. That costs some tens of microseconds of CPU a sleep.
void SleepUntil(std::chrono::steady_clock::time_point due);

// The system's timer alone: wakes no earlier than `due` (at once when it has passed), and
// often later. SleepUntil builds on it.
void SleepOnTimerUntil(std::chrono::steady_clock::time_point due);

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
