#include "config/vpn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "config/config.h"
#include "config/hosts.h"
#include "config/options.h"
#include "config/settle.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A lookup that never answers. Its thread stays blocked until the test program ends: released
// at the end of a test, it would still be finishing while the program exits, and under Wine a
// thread ending at that moment now and then keeps the process from exiting until the Wine
// server kills it.
bool HangingLookup() {
  static auto* const never_kept = new std::promise<void>;
  static const std::shared_future<void> never = never_kept->get_future().share();
  std::shared_future<void> own = never;
  own.wait();
  return true;
}

TEST(AnswerWithin, GivesTheAnswerOfAQuickLookup) {
  EXPECT_TRUE(AnswerWithin([] { return true; }, milliseconds(2000)));
  EXPECT_FALSE(AnswerWithin([] { return false; }, milliseconds(2000)));
}

TEST(AnswerWithin, GivesUpOnAHangingLookupAtTheLimit) {
  const auto start = steady_clock::now();
  const bool answer = AnswerWithin(HangingLookup, milliseconds(200));
  const auto took = steady_clock::now() - start;
  EXPECT_FALSE(answer);
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(3000));
}

TEST(HostResolves, AnswersFromTheSystemResolver) {
  EXPECT_TRUE(HostResolves("127.0.0.1"));
  EXPECT_TRUE(HostResolves("::1"));
  EXPECT_TRUE(HostResolves("localhost"));
  EXPECT_FALSE(HostResolves(""));
}

// The run's start without options when the name service does not answer at all.
TEST(CheckIfVPNConnected, NoAnswerWithin700msChoosesTheInternetServer) {
  const Config record = DefaultConfig();
  const auto options = ParseOptions({"lorvane-diag"}, record);
  ASSERT_TRUE(options.has_value());
  const auto start = steady_clock::now();
  const auto c = SettleConfig(record, *options,
                              [] { return AnswerWithin(HangingLookup, milliseconds(700)); });
  const auto took = steady_clock::now() - start;
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->ConnectionMode, "rdgate");
  EXPECT_EQ(c->Server, PublicServerHost);
  EXPECT_GE(took, milliseconds(700));
  EXPECT_LT(took, milliseconds(3000));
}

}  // namespace
}  // namespace lorvane
