#include "probes/probe_common.h"

#include <gtest/gtest.h>

#include <chrono>

namespace lorvane {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(NextDue, KeepsTheScheduleThroughSmallDelaysAndMovesItOnAfterAStall) {
  struct Case {
    const char* name;
    Duration interval;
    Duration startedLate;  // the packet's start after its due time
    Duration nextAfterDue;  // when the next packet is due, counted from this one's due time
  };
  const Case cases[] = {
      {"on time", milliseconds(100), Duration(0), milliseconds(100)},
      {"a late wake-up is made up", milliseconds(100), microseconds(80), milliseconds(100)},
      {"just within the limit", milliseconds(100), LateStart, milliseconds(100)},
      {"a stall moves the schedule", milliseconds(100), LateStart + Duration(1),
       milliseconds(100) + LateStart + Duration(1)},
      {"a long stall is never made up", milliseconds(100), milliseconds(250), milliseconds(350)},
      // At a high rate, more than half an interval late is a stall.
      {"half an interval at 1000/s", milliseconds(1), microseconds(500), milliseconds(1)},
      {"over half an interval at 1000/s", milliseconds(1), microseconds(501), microseconds(1501)},
      {"zero interval", Duration(0), microseconds(3), microseconds(3)},
  };
  const ProbeClock::time_point due = ProbeClock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextDue(due, due + c.startedLate, c.interval) - due, c.nextAfterDue);
  }
}

}  // namespace
}  // namespace lorvane
