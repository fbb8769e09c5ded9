#include "loadgen/load.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <thread>

#include "echo/echo_server.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;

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
                                .FloodSource = "127.0.0.9",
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

}  // namespace
}  // namespace lorvane
