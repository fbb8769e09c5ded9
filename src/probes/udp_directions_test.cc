// The UDP probe's one-way figures against the real echo server behind a relay that impairs
// one direction only: each impairment must show in its own direction and nowhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "metrics/directions.h"
#include "probes/udp_probe.h"
#include "testing/echo_peer.h"
#include "testing/running_echo_server.h"
#include "testing/udp_relay.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;

constexpr Duration kTimeout = milliseconds(300);

struct Measured {
  Stats stats;
  UDPDirections directions;
};

Measured runThrough(RelayPlan plan, int64_t count, int64_t rate) {
  RunningServer server({.ListenAddresses = {"127.0.0.1"}});
  UDPRelay relay(server.UDP(), std::move(plan));
  EXPECT_NE(relay.Port(), 0);
  UDPRun run = RunUDPWithEchoes({}, "127.0.0.1", relay.Port(), count, rate, kTimeout, {});
  return {run.Stats, SplitByDirection(run.Echoes)};
}

TEST(UDPDirections, LossIsPlacedInTheDirectionWhereTheRelayDropsIt) {
  struct Case {
    const char* name;
    RelayPlan plan;
    int64_t to, from;
  };
  const Case cases[] = {
      {"nothing dropped", {}, 0, 0},
      {"to the server only", {.toServer = {.drop = {3, 7, 12}}, .fromServer = {}}, 3, 0},
      {"on the way back only", {.toServer = {}, .fromServer = {.drop = {2, 5, 6, 11}}}, 0, 4},
      {"both", {.toServer = {.drop = {4}}, .fromServer = {.drop = {9}}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Measured m = runThrough(c.plan, 20, 50);
    EXPECT_TRUE(m.directions.Stamped);
    EXPECT_EQ(m.stats.Lost, c.to + c.from);
    EXPECT_EQ(m.directions.Answered, m.stats.Received);
    EXPECT_EQ(m.directions.LostToServer, c.to);
    EXPECT_EQ(m.directions.LostFromServer, c.from);
    EXPECT_EQ(m.directions.LostUnknown, 0);
    EXPECT_EQ(m.directions.Duplicates, 0);
  }
}

TEST(UDPDirections, DuplicatedAnswersAreCountedAndLostTailsAreUnknown) {
  const Measured m = runThrough(
      {.toServer = {.drop = {20}}, .fromServer = {.drop = {18, 19}, .duplicate = {3, 4}}}, 20,
      50);
  EXPECT_EQ(m.directions.Duplicates, 2);
  EXPECT_EQ(m.stats.Received, 17);
  // Nothing answered after 17: no window tells where 18, 19 and 20 went.
  EXPECT_EQ(m.directions.LostUnknown, 3);
  EXPECT_EQ(m.directions.LostToServer + m.directions.LostFromServer, 0);
}

// Every other datagram of one direction waits 80 ms (less than the 100 ms between packets,
// so the order stays): that direction's delay varies by 80 ms, the other's by no more than
// the machine's scheduling. The bounds are far apart, for loaded and emulated runs.
TEST(UDPDirections, DelayVariationShowsInTheDelayedDirectionOnly) {
  const std::vector<Duration> pattern = {Duration(0), milliseconds(80)};
  const Measured to = runThrough({.toServer = {.delays = pattern}, .fromServer = {}}, 30, 10);
  EXPECT_GT(to.directions.JitterToServer, milliseconds(40));
  EXPECT_LT(to.directions.JitterFromServer, milliseconds(20));
  const Measured from = runThrough({.toServer = {}, .fromServer = {.delays = pattern}}, 30, 10);
  EXPECT_LT(from.directions.JitterToServer, milliseconds(20));
  EXPECT_GT(from.directions.JitterFromServer, milliseconds(40));
  // The round trip sees the same variation either way.
  EXPECT_GT(to.stats.Jitter, milliseconds(40));
  EXPECT_GT(from.stats.Jitter, milliseconds(40));
}

TEST(UDPDirections, AnEchoServerWithoutStampsLeavesEveryDirectionUnknown) {
  Reply none;
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", PeerScript::Replying({{2, none}, {4, none}}));
  const UDPRun run = RunUDPWithEchoes({}, "127.0.0.1", peer.Port(), 6, 50, kTimeout, {});
  const UDPDirections d = SplitByDirection(run.Echoes);
  EXPECT_EQ(run.Stats.Lost, 2);
  EXPECT_FALSE(d.Stamped);
  EXPECT_EQ(d.LostUnknown, 2);
  EXPECT_EQ(d.LostToServer + d.LostFromServer, 0);
  EXPECT_EQ(d.JitterToServer, Duration(0));
  EXPECT_EQ(d.JitterFromServer, Duration(0));
}

}  // namespace
}  // namespace lorvane
