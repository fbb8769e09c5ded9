#include "loadgen/load.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <functional>
#include <thread>

#include "echo/echo_server.h"
#include "loadgen/tcp_attack.h"
#include "probes/tcp_probe.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A server on 127.0.0.1, on ports the system picks, run by a thread of its own.
struct RunningServer {
  asio::io_context io{1};
  EchoServerPtr server;
  std::thread thread;

  explicit RunningServer(EchoSettings settings) {
    settings.ListenAddresses = {"127.0.0.1"};
    settings.TCPPort = 0;
    settings.UDPPort = 0;
    auto started = StartEchoServer(io, settings);
    if (!started) {
      ADD_FAILURE() << started.error();
      return;
    }
    server = std::move(*started);
    thread = std::thread([this] { io.run(); });
  }
  ~RunningServer() {
    if (!server) return;
    asio::post(io, [this] { StopEchoServer(*server); });
    thread.join();
  }
  EchoCounters Counters() const { return ReadEchoCounters(*server); }
  uint16_t TCPPort() const { return EchoTCPEndpoints(*server).at(0).port(); }
  uint16_t UDPPort() const { return EchoUDPEndpoints(*server).at(0).port(); }
};

// Polls until `done` holds; generous, since the suite also runs under sanitizers and Wine.
bool waitFor(const std::function<bool()>& done, std::chrono::nanoseconds limit = seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(Percentile, TakesTheNearestRank) {
  std::vector<Duration> sorted;
  for (int i = 1; i <= 100; ++i) sorted.push_back(Duration(i));
  EXPECT_EQ(Percentile(sorted, 0.50), Duration(50));
  EXPECT_EQ(Percentile(sorted, 0.99), Duration(99));
  EXPECT_EQ(Percentile(sorted, 1.0), Duration(100));
  EXPECT_EQ(Percentile(sorted, 0.0), Duration(1));
  EXPECT_EQ(Percentile({Duration(7)}, 0.99), Duration(7));
  EXPECT_EQ(Percentile({}, 0.5), Duration(0));
}

// Whether a UDP socket bound to 127.0.0.2 sends from that address: Linux and Windows do,
// Wine sends from 127.0.0.1.
bool loopbackSourcesWork() {
  asio::io_context io;
  using asio::ip::udp;
  udp::socket receiver(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  udp::socket sender(io, udp::endpoint(asio::ip::make_address("127.0.0.2"), 0));
  const uint8_t byte = 1;
  sender.send_to(asio::buffer(&byte, 1), receiver.local_endpoint());
  uint8_t got = 0;
  udp::endpoint from;
  receiver.receive_from(asio::buffer(&got, 1), from);
  return from.address() == asio::ip::make_address("127.0.0.2");
}

TEST(RunLoad, CountsEveryAnswerAndTheFloodersShareAgainstARealServer) {
  if (!loopbackSourcesWork()) GTEST_SKIP() << "this system sends from 127.0.0.1 only";
  asio::io_context io(1);
  auto server = StartEchoServer(
      io, {.ListenAddresses = {"127.0.0.1"}, .TCPPort = 0, .UDPPort = 0,
           .UDPLimits = {.RatePerAddress = 300 * 64, .BurstPerAddress = 30 * 64}});
  ASSERT_TRUE(server.has_value()) << server.error();
  std::thread thread([&] { io.run(); });

  const auto result = RunLoad({.Server = "127.0.0.1",
                                .Port = EchoUDPEndpoints(**server).at(0).port(),
                                .Clients = 20,
                                .Rate = 25,
                                .Length = milliseconds(400),
                                .Sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
                                .FloodJunkRate = 500,
                                .FloodProbeRate = 1000,
                                .FloodSources = {"127.0.0.9"},
                                .Grace = milliseconds(500)});
  asio::post(io, [&] { StopEchoServer(**server); });
  thread.join();

  ASSERT_TRUE(result.has_value()) << result.error();
  const LoadResult& r = *result;
  EXPECT_EQ(r.Sent, 200u);
  EXPECT_EQ(r.Echoed, 200u);
  EXPECT_EQ(r.LossPercent(), 0);
  EXPECT_EQ(r.Duplicates + r.Malformed + r.SendErrors, 0u);
  EXPECT_GT(r.P50, Duration(0));
  EXPECT_LE(r.P50, r.P99);
  EXPECT_LE(r.P99, r.Max);
  EXPECT_EQ(r.FloodSent, 600u);
  // 30 at once plus 300 per second for the 0.4 s of flooding: about 150 of 400 probes.
  EXPECT_GE(r.FloodAnswered, 30u);
  EXPECT_LT(r.FloodAnswered, 300u);
  EXPECT_EQ(ReadEchoCounters(**server).UDPDroppedNotProbe, 200u);
}

// Each attack runs against a server with small limits while lorvane-diag's own TCP probe,
// from 127.0.0.1 (another /24 than every attacker), sends its packets.
TEST(RunTCPAttack, AWellBehavedClientCompletesItsStreamDuringEachAttack) {
  // The attackers' networks are told apart by their source addresses.
  if (!loopbackSourcesWork()) GTEST_SKIP() << "this system sends from 127.0.0.1 only";
  struct Case {
    const char* name;
    TCPAttackKind kind;
    int64_t networks;
    int64_t addresses;
    int64_t connections;
    uint64_t EchoCounters::*refused;  // what the attack must have met
  };
  const Case cases[] = {
      // 64 idle connections from 4 networks: all 32 places taken, newcomers from the same
      // networks refused.
      {"many idle connections from a few networks", TCPAttackKind::Hold, 4, 4, 4,
       &EchoCounters::TCPRefusedNetworkLimit},
      {"many idle connections from many networks", TCPAttackKind::Hold, 16, 1, 4,
       &EchoCounters::TCPRefusedTotalLimit},
      {"connections that send a byte now and then", TCPAttackKind::Drip, 16, 1, 4,
       &EchoCounters::TCPRefusedTotalLimit},
      {"connections that send and never read", TCPAttackKind::NoRead, 16, 1, 4,
       &EchoCounters::TCPClosedWriteTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer server({.MaxConnections = 32,
                          .MaxConnectionsPerAddress = 4,
                          .MaxConnectionsPerNetwork = 8,
                          .WriteTimeout = seconds(1)});
    std::stop_source stop;
    std::expected<TCPAttackResult, std::string> attack;
    std::thread attacker([&] {
      attack = RunTCPAttack({.Server = "127.0.0.1",
                             .Port = server.TCPPort(),
                             .Kind = c.kind,
                             .FirstSource = "127.1.0.1",
                             .Networks = c.networks,
                             .AddressesPerNetwork = c.addresses,
                             .ConnectionsPerAddress = c.connections,
                             .DripEvery = milliseconds(200),
                             .Reconnect = milliseconds(50),
                             .Length = std::chrono::minutes(5)},
                            stop.get_token());
    });
    // The server full of the attacker's connections before the client comes.
    const bool full = waitFor([&] { return server.Counters().TCPOpen == 32; });
    const Stats stats =
        RunTCP({}, "127.0.0.1", server.TCPPort(), 20, 20, seconds(5), ProgressFunc{});
    // Make sure the attack met the limit (for the never-reading one, its write deadline).
    const bool met = waitFor([&] { return server.Counters().*c.refused > 0; });
    stop.request_stop();
    attacker.join();

    EXPECT_TRUE(full);
    EXPECT_TRUE(met);
    EXPECT_TRUE(attack.has_value()) << attack.error();
    EXPECT_EQ(stats.Received, 20);
    EXPECT_EQ(stats.LossPercent, 0);
    const EchoCounters n = server.Counters();
    EXPECT_GE(n.TCPEvicted, 1u) << "the client found a place";
    EXPECT_LE(n.TCPOpen, 32u);
  }
}

// Twelve sources, each under its per-address limit, together above the global limit; a
// victim whose address is forged, sent 1,500-byte probes. The well-behaved clients on other
// addresses lose nothing, and what any one address gets back stays within its limit.
TEST(RunLoad, WellBehavedClientsLoseNothingWhileManySourcesOrLargeProbesFlood) {
  if (!loopbackSourcesWork()) GTEST_SKIP() << "this system sends from 127.0.0.1 only";
  struct Case {
    const char* name;
    int64_t flood_sources;
    double flood_rate;  // probes per second, all sources together
    size_t size;
    uint64_t EchoCounters::*dropped;
  };
  // 64 kbit/s (8,000 bytes per second, 125 probes of 64 bytes) per address, 256 kbit/s in
  // all, with a global burst large enough to keep a reserve of 1,500-byte answers for
  // every source.
  const RateLimits limits{
      .RatePerAddress = 8000, .BurstPerAddress = 3000, .Rate = 32000, .Burst = 64000};
  const Case cases[] = {
      {"12 sources each just under its limit", 12, 12 * 120, 64,
       &EchoCounters::UDPDroppedGlobalRate},
      {"1,500-byte probes from one forged source", 1, 200, 1500,
       &EchoCounters::UDPDroppedAddressRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer server({.UDPLimits = limits});
    std::vector<std::string> flooders;
    for (int64_t i = 0; i < c.flood_sources; ++i) {
      flooders.push_back("127.0.2." + std::to_string(i + 1));
    }
    const auto result = RunLoad({.Server = "127.0.0.1",
                                  .Port = server.UDPPort(),
                                  .Clients = 4,
                                  .Rate = 10,
                                  .Length = seconds(3),
                                  .Sources = {"127.0.0.2", "127.0.0.3"},
                                  .FloodProbeRate = c.flood_rate,
                                  .FloodSources = flooders,
                                  .FloodProbeSize = c.size,
                                  .Grace = seconds(2)});
    ASSERT_TRUE(result.has_value()) << result.error();
    const LoadResult& r = *result;
    EXPECT_EQ(r.Sent, 120u);
    EXPECT_EQ(r.Echoed, r.Sent);
    const EchoCounters n = server.Counters();
    EXPECT_GT(n.*c.dropped, 0u);
    // No address got more than its burst and its rate for the time the flood lasted.
    const double lasted = std::chrono::duration<double>(r.Sending + seconds(2)).count();
    const double most = static_cast<double>(c.flood_sources) *
                        (limits.BurstPerAddress + limits.RatePerAddress * lasted);
    EXPECT_LE(static_cast<double>(r.FloodAnsweredBytes), most);
    EXPECT_LE(static_cast<double>(n.UDPBytesEchoed), limits.Burst + limits.Rate * lasted);
  }
}

}  // namespace
}  // namespace lorvane
