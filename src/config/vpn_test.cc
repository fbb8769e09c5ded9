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

TEST(AnswerWithin, GivesTheAnswerOfAQuickLookup) {
  EXPECT_TRUE(AnswerWithin([] { return true; }, milliseconds(2000)));
  EXPECT_FALSE(AnswerWithin([] { return false; }, milliseconds(2000)));
}

TEST(AnswerWithin, GivesUpOnAHangingLookupAtTheLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto start = steady_clock::now();
  const bool answer = AnswerWithin(
      [released] {
        released.wait();
        return true;
      },
      milliseconds(200));
  const auto took = steady_clock::now() - start;
  EXPECT_FALSE(answer);
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(3000));
  release.set_value();  // the abandoned lookup ends by itself; nothing joins it
}

TEST(HostResolves, AnswersFromTheSystemResolver) {
  EXPECT_TRUE(HostResolves("127.0.0.1"));
  EXPECT_TRUE(HostResolves("::1"));
  EXPECT_TRUE(HostResolves("localhost"));
  EXPECT_FALSE(HostResolves(""));
}

// The run's start without options when the name service does not answer at all.
TEST(CheckIfVPNConnected, NoAnswerWithin700msChoosesTheInternetServer) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto hanging = [released] {
    released.wait();
    return true;
  };
  const Config record = DefaultConfig();
  const auto options = ParseOptions({"lorvane-diag"}, record);
  ASSERT_TRUE(options.has_value());
  const auto start = steady_clock::now();
  const auto c = SettleConfig(record, *options,
                              [&] { return AnswerWithin(hanging, milliseconds(700)); });
  const auto took = steady_clock::now() - start;
  release.set_value();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->ConnectionMode, "rdgate");
  EXPECT_EQ(c->Server, PublicServerHost);
  EXPECT_GE(took, milliseconds(700));
  EXPECT_LT(took, milliseconds(3000));
}

}  // namespace
}  // namespace lorvane
