#include "probes/gateway_check.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace lorvane {
namespace {

using asio::ip::tcp;

TEST(CheckGateway, CountsAndTimesEveryConnectToAListeningPort) {
  asio::io_context io;
  tcp::acceptor listening(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const int64_t port = listening.local_endpoint().port();
  const GatewayCheck check =
      CheckGateway("127.0.0.1", port, GatewayAttempts, GatewayConnectLimit);
  EXPECT_EQ(check.Host, "127.0.0.1");
  EXPECT_EQ(check.Port, port);
  EXPECT_EQ(check.Attempts, 3);
  EXPECT_EQ(check.Successes, 3);
  ASSERT_EQ(check.ConnectTimes.size(), 3u);
  for (const Duration t : check.ConnectTimes) EXPECT_GE(t, Duration(0));
  EXPECT_EQ(check.Error, "");
}

TEST(CheckGateway, AClosedPortFailsEveryAttemptWithTheSystemsReason) {
  asio::io_context io;
  int64_t port = 0;
  {
    // A port that was just free and has nobody listening on it now.
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port = probe.local_endpoint().port();
  }
  const GatewayCheck check = CheckGateway("127.0.0.1", port, 3, GatewayConnectLimit);
  EXPECT_EQ(check.Attempts, 3);
  EXPECT_EQ(check.Successes, 0);
  EXPECT_TRUE(check.ConnectTimes.empty());
  EXPECT_NE(check.Error, "");
}

}  // namespace
}  // namespace lorvane
