#include "platform/clock.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace lorvane {
namespace {

TEST(PreciseSleeps, SetsTheThreadsTimerSlackToOneNanosecondAndRestoresIt) {
  const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ASSERT_GT(before, 1);
  {
    const PreciseSleeps precise;
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
  }
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}

}  // namespace
}  // namespace lorvane
