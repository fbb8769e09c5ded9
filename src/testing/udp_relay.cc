#include "testing/udp_relay.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

#include <asio.hpp>

namespace lorvane {

using asio::ip::udp;

// Touched only by the relay's thread once it runs; `io` first, so that it goes last.
struct UDPRelay::State {
  asio::io_context io;
  RelayPlan plan;
  udp::endpoint server;
  udp::socket clientSide{io};  // faces the client
  udp::socket serverSide{io};  // faces the server
  udp::endpoint client;
  udp::endpoint from;
  std::array<uint8_t, 2048> clientIn{};
  std::array<uint8_t, 2048> serverIn{};
  int64_t toServerCount = 0;
  int64_t fromServerCount = 0;
};

namespace {

using State = UDPRelay::State;

void forward(State& s, udp::socket& out, const udp::endpoint& to, const RelayDirection& rule,
             int64_t number, std::span<const uint8_t> bytes) {
  if (rule.drop.contains(number)) return;
  const int copies = rule.duplicate.contains(number) ? 2 : 1;
  const Duration delay =
      rule.delays.empty() ? Duration(0)
                          : rule.delays[static_cast<size_t>(number - 1) % rule.delays.size()];
  auto data = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
  auto send = [&out, to, data, copies] {
    std::error_code ignored;
    for (int i = 0; i < copies; ++i) out.send_to(asio::buffer(*data), to, 0, ignored);
  };
  if (delay <= Duration(0)) {
    send();
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(s.io, delay);
  timer->async_wait([timer, send](const std::error_code& ec) {
    if (!ec) send();
  });
}

void receiveFromClient(State& s) {
  s.clientSide.async_receive_from(asio::buffer(s.clientIn), s.from,
                                  [&s](const std::error_code& ec, size_t n) {
                                    if (ec == asio::error::operation_aborted) return;
                                    if (!ec) {
                                      s.client = s.from;
                                      forward(s, s.serverSide, s.server, s.plan.toServer,
                                              ++s.toServerCount, std::span(s.clientIn.data(), n));
                                    }
                                    receiveFromClient(s);
                                  });
}

void receiveFromServer(State& s) {
  s.serverSide.async_receive(asio::buffer(s.serverIn), [&s](const std::error_code& ec, size_t n) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      forward(s, s.clientSide, s.client, s.plan.fromServer, ++s.fromServerCount,
              std::span(s.serverIn.data(), n));
    }
    receiveFromServer(s);
  });
}

}  // namespace

UDPRelay::UDPRelay(const udp::endpoint& server, RelayPlan plan)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.plan = std::move(plan);
  s.server = server;
  const auto loopback = asio::ip::make_address("127.0.0.1");
  std::error_code ec;
  s.clientSide.open(udp::v4(), ec);
  if (!ec) s.clientSide.bind(udp::endpoint(loopback, 0), ec);
  if (!ec) s.serverSide.open(server.protocol(), ec);
  if (!ec) s.serverSide.bind(udp::endpoint(server.address().is_v4() ? loopback
                                                 : asio::ip::make_address("::1"), 0), ec);
  if (!ec) s.serverSide.connect(server, ec);
  if (ec) return;
  port_ = s.clientSide.local_endpoint(ec).port();
  receiveFromClient(s);
  receiveFromServer(s);
  thread_ = std::thread([&s] { s.io.run(); });
}

UDPRelay::~UDPRelay() {
  if (thread_.joinable()) {
    asio::post(state_->io, [&s = *state_] { s.io.stop(); });
    thread_.join();
  }
}

}  // namespace lorvane
