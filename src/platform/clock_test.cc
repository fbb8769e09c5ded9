#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace lorvane {
namespace {

TEST(UnixNanosNow, AgreesWithTheSystemClockAndResolvesBelowAMicrosecond) {
  const int64_t ours = UnixNanosNow();
  const int64_t reference = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  EXPECT_LT(std::abs(ours - reference), 1'000'000'000);

  // The smallest step between two different readings shows the clock's granularity;
  // a tick-based clock would step by milliseconds.
  int64_t smallest_step = std::numeric_limits<int64_t>::max();
  int64_t previous = UnixNanosNow();
  for (int i = 0; i < 200'000 && smallest_step > 1'000; ++i) {
    const int64_t now = UnixNanosNow();
    if (now != previous) smallest_step = std::min(smallest_step, now - previous);
    previous = now;
  }
  EXPECT_LE(smallest_step, 1'000);
}

TEST(SleepFor, SleepsAtLeastTheRequestedTimeAndNotForNonPositive) {
  const auto start = std::chrono::steady_clock::now();
  SleepFor(Duration(3'000'000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));

  SleepFor(Duration(-5));
  SleepFor(Duration::zero());
}

TEST(SleepUntil, WakesNoEarlierThanTheDueTimeAndReturnsForOneThatHasPassed) {
  // Later sleeps ask the timer for an earlier wake-up, learnt from the ones before; each
  // must still end at its due time or after.
  auto due = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    due += std::chrono::milliseconds(3);
    SleepUntil(due);
    EXPECT_GE(std::chrono::steady_clock::now(), due);
  }
  due = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
  SleepOnTimerUntil(due);
  EXPECT_GE(std::chrono::steady_clock::now(), due);

  SleepUntil(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  SleepUntil(std::chrono::steady_clock::time_point{});
}

}  // namespace
}  // namespace lorvane
