#include "bench/impairment.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

using std::chrono::milliseconds;

ImpairmentSettings busyLine(uint64_t random_start) {
  return {.Delay = milliseconds(10),
          .Jitter = milliseconds(2),
          .LossPercent = 5,
          .ReorderPercent = 3,
          .ReorderHold = milliseconds(150),
          .TCPDelay = milliseconds(4),
          .TCPJitter = milliseconds(1),
          .RandomStart = random_start};
}

bool samePlan(const DatagramPlan& a, const DatagramPlan& b) {
  return a.Dropped == b.Dropped && a.HeldBack == b.HeldBack && a.Delay == b.Delay;
}

TEST(PlanDatagram, TheSameRandomStartGivesTheSameScheduleInAnyOrder) {
  constexpr uint64_t n = 1000;
  for (const uint64_t start : {0ull, 1ull, 7ull, 123456789ull}) {
    const ImpairmentSettings s = busyLine(start);
    std::vector<DatagramPlan> forward;
    std::vector<Duration> chunks;
    for (uint64_t i = 0; i < n; ++i) {
      forward.push_back(PlanDatagram(s, i));
      chunks.push_back(PlanTCPChunk(s, i));
    }
    for (uint64_t i = n; i-- > 0;) {
      EXPECT_TRUE(samePlan(PlanDatagram(s, i), forward[i])) << "start " << start << ", item " << i;
      EXPECT_EQ(PlanTCPChunk(s, i), chunks[i]) << "start " << start << ", item " << i;
    }
    // Another start is another schedule.
    const ImpairmentSettings other = busyLine(start + 1);
    uint64_t differ = 0;
    for (uint64_t i = 0; i < n; ++i) differ += !samePlan(PlanDatagram(other, i), forward[i]);
    EXPECT_GT(differ, n / 2) << "start " << start;
  }
}

TEST(PlanDatagram, FollowsTheSettings) {
  struct Case {
    const char* name;
    ImpairmentSettings settings;
    uint64_t droppedLow, droppedHigh;  // of 10,000
    uint64_t heldLow, heldHigh;
  };
  const ImpairmentSettings plain{.Delay = milliseconds(3)};
  ImpairmentSettings allLost = plain;
  allLost.LossPercent = 100;
  ImpairmentSettings wideJitter{.Delay = milliseconds(1), .Jitter = milliseconds(3)};
  const Case cases[] = {
      {"no impairment but the delay", plain, 0, 0, 0, 0},
      {"everything lost", allLost, 10'000, 10'000, 0, 0},
      {"a busy line", busyLine(3), 400, 600, 200, 400},
      {"jitter wider than the delay", wideJitter, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ImpairmentSettings& s = c.settings;
    uint64_t dropped = 0;
    uint64_t held = 0;
    Duration shortest = Duration::max();
    for (uint64_t i = 0; i < 10'000; ++i) {
      const DatagramPlan p = PlanDatagram(s, i);
      if (p.Dropped) {
        ++dropped;
        EXPECT_FALSE(p.HeldBack) << c.name;
        EXPECT_EQ(p.Delay, Duration(0)) << c.name;
        continue;
      }
      held += p.HeldBack;
      const Duration base = p.Delay - (p.HeldBack ? s.ReorderHold : Duration(0));
      shortest = std::min(shortest, base);
      EXPECT_GE(base, std::max(Duration(0), s.Delay - s.Jitter)) << c.name << ", item " << i;
      EXPECT_LE(base, s.Delay + s.Jitter) << c.name << ", item " << i;
    }
    EXPECT_GE(dropped, c.droppedLow) << c.name;
    EXPECT_LE(dropped, c.droppedHigh) << c.name;
    EXPECT_GE(held, c.heldLow) << c.name;
    EXPECT_LE(held, c.heldHigh) << c.name;
    if (s.Jitter > s.Delay) {
      EXPECT_EQ(shortest, Duration(0)) << c.name;
    }
  }
}

TEST(PlanTCPChunk, StaysWithinTheJitterAroundTheDelay) {
  const ImpairmentSettings s = busyLine(11);
  Duration low = Duration::max();
  Duration high = Duration::min();
  for (uint64_t i = 0; i < 10'000; ++i) {
    low = std::min(low, PlanTCPChunk(s, i));
    high = std::max(high, PlanTCPChunk(s, i));
  }
  EXPECT_GE(low, s.TCPDelay - s.TCPJitter);
  EXPECT_LE(high, s.TCPDelay + s.TCPJitter);
  // Spread over the whole range, not stuck at the delay.
  EXPECT_LT(low, s.TCPDelay - s.TCPJitter / 2);
  EXPECT_GT(high, s.TCPDelay + s.TCPJitter / 2);
}

}  // namespace
}  // namespace lorvane
