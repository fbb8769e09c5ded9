#include "platform/clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace lorvane {

int64_t UnixNanosNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepFor(Duration d) {
  if (d <= Duration::zero()) return;
  timespec left{static_cast<time_t>(d.count() / 1'000'000'000),
                static_cast<long>(d.count() % 1'000'000'000)};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

void SleepOnTimerUntil(std::chrono::steady_clock::time_point due) {
  // steady_clock is CLOCK_MONOTONIC on Linux, so its time points are that clock's readings.
  const int64_t ns = std::chrono::duration_cast<Duration>(due.time_since_epoch()).count();
  if (ns <= 0) return;
  const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

PreciseSleeps::PreciseSleeps() {
  const int previous = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (previous > 0 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0) Previous = previous;
}

PreciseSleeps::~PreciseSleeps() {
  if (Previous > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(Previous), 0, 0, 0);
}

}  // namespace lorvane
