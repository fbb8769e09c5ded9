#include "platform/clock.h"

#include <algorithm>

namespace lorvane {

namespace {

using Clock = std::chrono::steady_clock;

// Asked of the timer on top of the lateness learnt, so that a wake-up a little later than the
// last ones still comes before the due time.
constexpr Duration kSpinMargin = std::chrono::microseconds(20);
// A stalled thread wakes very late once; that must not make every later sleep a long spin.
constexpr Duration kLongestLateness = std::chrono::milliseconds(1);

}  // namespace

void SleepUntil(Clock::time_point due) {
  thread_local Duration lateness{0};  // of this thread's timer, smoothed over its last sleeps
  const Clock::time_point wake = due - lateness - kSpinMargin;
  if (wake > Clock::now()) {
    SleepOnTimerUntil(wake);
    const Duration late =
        std::clamp<Duration>(Clock::now() - wake, Duration::zero(), kLongestLateness);
    lateness = (3 * lateness + late) / 4;
  }
  while (Clock::now() < due) {
  }
}

}  // namespace lorvane
