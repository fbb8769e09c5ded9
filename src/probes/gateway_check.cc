#include "probes/gateway_check.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "platform/error_text.h"
#include "probes/probe_common.h"

namespace lorvane {

namespace {

using asio::ip::tcp;

// One connect within `limit`: its time, or the error's message.
std::expected<Duration, std::string> connectOnce(asio::io_context& io,
                                                 const tcp::resolver::results_type& endpoints,
                                                 Duration limit) {
  tcp::socket socket(io);
  bool done = false;
  std::error_code result;
  const auto start = ProbeClock::now();
  auto finished = start;
  asio::async_connect(socket, endpoints, [&](const std::error_code& ec, const tcp::endpoint&) {
    finished = ProbeClock::now();
    result = ec;
    done = true;
  });
  io.restart();
  const auto deadline = DeadlineAfter(limit);
  while (!done && io.run_one_until(deadline) > 0) {
  }
  if (!done) {
    // Closing, not cancelling: a cancelled attempt would move on to the next address.
    std::error_code ignored;
    socket.close(ignored);
    io.restart();
    io.run();
    return std::unexpected(ErrorMessage(asio::error::timed_out));
  }
  if (result) return std::unexpected(ErrorMessage(result));
  std::error_code ignored;
  socket.close(ignored);
  return finished - start;
}

}  // namespace

GatewayCheck CheckGateway(const std::string& host, int64_t port, int64_t attempts,
                          Duration limit) {
  GatewayCheck check{host, port, attempts, 0, {}, {}};
  asio::io_context io;
  const auto endpoints = ResolveTCP(io, host, port);
  if (!endpoints) {
    if (attempts > 0) {
      check.Error = endpoints.error();
      check.NameNotFound = true;
    }
    return check;
  }
  for (int64_t i = 0; i < attempts; ++i) {
    const auto connected = connectOnce(io, *endpoints, limit);
    if (connected) {
      ++check.Successes;
      check.ConnectTimes.push_back(*connected);
    } else {
      check.Error = connected.error();
    }
  }
  return check;
}

}  // namespace lorvane
