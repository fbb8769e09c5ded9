#include "echo/echo_server.h"

#include <algorithm>
#include <array>
#include <asio/ip/v6_only.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <list>
#include <unordered_map>

#include "platform/listen.h"

namespace lorvane {

namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Per connection: what is read is written back before the next read, so a connection
// never holds more than this many bytes, and a client that stops reading stops being read.
constexpr size_t TCPBufferSize = 4096;
// Datagrams read without going back to the io_context, so other sockets get their turn.
constexpr int UDPBatch = 64;
// Pause after an accept error that is not the client's doing (no file descriptors or
// memory left): retrying at once would spin on the same error.
constexpr auto AcceptBackoff = std::chrono::milliseconds(100);
// The UDP receive queue rides out moments when the server isn't scheduled: 4 MiB holds
// some 50 ms of a 100,000-datagram-per-second flood, during which the kernel would otherwise
// drop datagrams blindly, well-behaved clients' among them. Linux grants at most
// net.core.rmem_max (see README).
constexpr int UDPReceiveBufferSize = 4 << 20;
constexpr int UDPSendBufferSize = 1 << 20;

struct AtomicCounters {
  std::atomic<uint64_t> TCPAccepted{0};
  std::atomic<uint64_t> TCPBytesEchoed{0};
  std::atomic<uint64_t> TCPRefusedTotalLimit{0};
  std::atomic<uint64_t> TCPRefusedAddressLimit{0};
  std::atomic<uint64_t> TCPClosedIdle{0};
  std::atomic<uint64_t> TCPClosedLifetime{0};
  std::atomic<uint64_t> TCPAcceptErrors{0};
  std::atomic<uint64_t> TCPOpen{0};
  std::atomic<uint64_t> UDPEchoed{0};
  std::atomic<uint64_t> UDPDroppedNotProbe{0};
  std::atomic<uint64_t> UDPDroppedMarked{0};
  std::atomic<uint64_t> UDPDroppedLowPort{0};
  std::atomic<uint64_t> UDPDroppedAddressRate{0};
  std::atomic<uint64_t> UDPDroppedGlobalRate{0};
  std::atomic<uint64_t> UDPSendErrors{0};
};

void bump(std::atomic<uint64_t>& counter, uint64_t by = 1) {
  counter.fetch_add(by, std::memory_order_relaxed);
}

struct Connection;
using ConnectionList = std::list<std::shared_ptr<Connection>>;

struct Connection {
  EchoServer& Server;
  tcp::socket Socket;
  asio::steady_timer Timer;
  asio::ip::address Peer;
  SteadyTime Opened;
  SteadyTime LastActivity;  // last time bytes moved in either direction
  ConnectionList::iterator Entry;
  bool Open = true;
  std::array<uint8_t, TCPBufferSize> Buffer;
};

struct TCPListener {
  tcp::acceptor Acceptor;
  asio::steady_timer Backoff;
};

// Room for the largest datagram UDP can carry, so that no receive is ever truncated. A
// truncated receive on Windows completes twice (Asio reports it at once and the completion
// port delivers it again), which counted one datagram twice and could complete the next
// receive with stale bytes.
constexpr size_t UDPReceiveSize = 65536;

struct UDPListener {
  udp::socket Socket;
  udp::endpoint From;
  std::array<uint8_t, UDPReceiveSize> Buffer;
};

SteadyTime now() { return std::chrono::steady_clock::now(); }

std::string endpointText(const asio::ip::address& address, uint16_t port) {
  const std::string host = address.to_string();
  return (address.is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

struct EchoServer {
  asio::io_context& Io;
  EchoSettings Settings;
  std::vector<std::unique_ptr<TCPListener>> TCP;
  std::vector<std::unique_ptr<UDPListener>> UDP;
  ConnectionList Connections;
  std::unordered_map<asio::ip::address, int64_t> ConnectionsPerAddress;
  UDPRateLimiter Limiter;
  AtomicCounters Counters;
  bool Stopped = false;
};

namespace {

enum class CloseReason { Peer, Idle, Lifetime, Stop };

void closeConnection(Connection& c, CloseReason reason) {
  if (!c.Open) return;
  c.Open = false;
  std::error_code ignored;
  c.Socket.close(ignored);
  c.Timer.cancel();
  EchoServer& s = c.Server;
  if (reason == CloseReason::Idle) bump(s.Counters.TCPClosedIdle);
  if (reason == CloseReason::Lifetime) bump(s.Counters.TCPClosedLifetime);
  s.Counters.TCPOpen.fetch_sub(1, std::memory_order_relaxed);
  if (auto it = s.ConnectionsPerAddress.find(c.Peer); it != s.ConnectionsPerAddress.end()) {
    if (--it->second <= 0) s.ConnectionsPerAddress.erase(it);
  }
  s.Connections.erase(c.Entry);  // the pending handlers still hold the connection
}

// One timer per connection, woken at the earlier of its two deadlines; activity only
// moves a time stamp, and the timer re-reads it when it wakes.
void armTimer(const std::shared_ptr<Connection>& c) {
  const EchoSettings& settings = c->Server.Settings;
  c->Timer.expires_at(std::min(c->Opened + settings.MaxConnectionTime,
                               c->LastActivity + settings.IdleTimeout));
  c->Timer.async_wait([c](const std::error_code& ec) {
    if (ec || !c->Open) return;
    const EchoSettings& s = c->Server.Settings;
    const SteadyTime t = now();
    if (t >= c->Opened + s.MaxConnectionTime) {
      closeConnection(*c, CloseReason::Lifetime);
    } else if (t >= c->LastActivity + s.IdleTimeout) {
      closeConnection(*c, CloseReason::Idle);
    } else {
      armTimer(c);
    }
  });
}

void readSome(const std::shared_ptr<Connection>& c) {
  c->Socket.async_read_some(asio::buffer(c->Buffer), [c](const std::error_code& ec, size_t n) {
    if (ec || !c->Open) {
      closeConnection(*c, CloseReason::Peer);
      return;
    }
    c->LastActivity = now();
    asio::async_write(c->Socket, asio::buffer(c->Buffer.data(), n),
                      [c](const std::error_code& wec, size_t written) {
                        if (wec || !c->Open) {
                          closeConnection(*c, CloseReason::Peer);
                          return;
                        }
                        bump(c->Server.Counters.TCPBytesEchoed, written);
                        c->LastActivity = now();
                        readSome(c);
                      });
  });
}

// Refused connections are reset rather than closed, so that a flood of them leaves no
// sockets waiting in TIME_WAIT on the server.
void refuse(tcp::socket& socket) {
  std::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

void admit(EchoServer& s, tcp::socket socket) {
  std::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;  // the client has already gone
  const asio::ip::address peer = LimitKey(remote.address());
  if (static_cast<int64_t>(s.Connections.size()) >= s.Settings.MaxConnections) {
    bump(s.Counters.TCPRefusedTotalLimit);
    refuse(socket);
    return;
  }
  int64_t& from_peer = s.ConnectionsPerAddress[peer];
  if (from_peer >= s.Settings.MaxConnectionsPerAddress) {
    bump(s.Counters.TCPRefusedAddressLimit);
    refuse(socket);
    return;
  }
  ++from_peer;
  bump(s.Counters.TCPAccepted);
  bump(s.Counters.TCPOpen);
  socket.set_option(tcp::no_delay(true), ec);
  const SteadyTime t = now();
  auto c = std::make_shared<Connection>(Connection{
      .Server = s,
      .Socket = std::move(socket),
      .Timer = asio::steady_timer(s.Io),
      .Peer = peer,
      .Opened = t,
      .LastActivity = t,
      .Entry = {},
      .Open = true,
      .Buffer = {},
  });
  c->Entry = s.Connections.insert(s.Connections.end(), c);
  armTimer(c);
  readSome(c);
}

void accept(EchoServer& s, TCPListener& l) {
  l.Acceptor.async_accept([&s, &l](const std::error_code& ec, tcp::socket socket) {
    if (s.Stopped || ec == asio::error::operation_aborted) return;
    if (!ec) {
      admit(s, std::move(socket));
    } else if (ec != asio::error::connection_aborted && ec != asio::error::connection_reset) {
      bump(s.Counters.TCPAcceptErrors);
      l.Backoff.expires_after(AcceptBackoff);
      l.Backoff.async_wait([&s, &l](const std::error_code& wec) {
        if (!wec && !s.Stopped) accept(s, l);
      });
      return;
    }
    accept(s, l);
  });
}

void handleDatagram(EchoServer& s, UDPListener& l, size_t size) {
  const std::span<uint8_t> data(l.Buffer.data(), size);
  switch (ClassifyDatagram(data, l.From.port())) {
    case DatagramVerdict::NotProbe: bump(s.Counters.UDPDroppedNotProbe); return;
    case DatagramVerdict::Marked: bump(s.Counters.UDPDroppedMarked); return;
    case DatagramVerdict::LowPort: bump(s.Counters.UDPDroppedLowPort); return;
    case DatagramVerdict::Answer: break;
  }
  switch (AdmitAnswer(s.Limiter, LimitKey(l.From.address()), now())) {
    case RateVerdict::OverAddressRate: bump(s.Counters.UDPDroppedAddressRate); return;
    case RateVerdict::OverGlobalRate: bump(s.Counters.UDPDroppedGlobalRate); return;
    case RateVerdict::Answer: break;
  }
  MarkAnswer(data);
  // The socket is non-blocking: when the system's send buffer is full the answer is
  // dropped rather than queued, as the network itself would drop it.
  std::error_code ec;
  l.Socket.send_to(asio::buffer(data.data(), data.size()), l.From, 0, ec);
  bump(ec ? s.Counters.UDPSendErrors : s.Counters.UDPEchoed);
}

// Reads what is already waiting without a round through the io_context.
void drain(EchoServer& s, UDPListener& l) {
  for (int i = 0; i < UDPBatch; ++i) {
    std::error_code ec;
    const size_t n = l.Socket.receive_from(asio::buffer(l.Buffer), l.From, 0, ec);
    if (ec) return;
    handleDatagram(s, l, n);
  }
}

void receive(EchoServer& s, UDPListener& l) {
  l.Socket.async_receive_from(
      asio::buffer(l.Buffer), l.From, [&s, &l](const std::error_code& ec, size_t n) {
        if (s.Stopped || ec == asio::error::operation_aborted) return;
        if (!ec) handleDatagram(s, l, n);
        // Errors (on Windows an earlier answer's "port unreachable", where the system still
        // reports it) concern one datagram, not the socket: go on reading.
        drain(s, l);
        receive(s, l);
      });
}

std::string openError(const char* protocol, const asio::ip::address& address, uint16_t port,
                      const std::error_code& ec) {
  return std::string("cannot listen on ") + protocol + " " + endpointText(address, port) +
         ": " + ec.message();
}

std::error_code openTCP(EchoServer& s, const asio::ip::address& address) {
  const tcp::endpoint endpoint(address, s.Settings.TCPPort);
  auto l = std::make_unique<TCPListener>(
      TCPListener{tcp::acceptor(s.Io), asio::steady_timer(s.Io)});
  std::error_code ec;
  l->Acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec;
  if (address.is_v6()) l->Acceptor.set_option(asio::ip::v6_only(true), ec);
  AllowQuickRebind(l->Acceptor);
  ClaimPortExclusively(l->Acceptor);
  l->Acceptor.bind(endpoint, ec);
  if (ec) return ec;
  l->Acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return ec;
  s.TCP.push_back(std::move(l));
  return {};
}

std::error_code openUDP(EchoServer& s, const asio::ip::address& address) {
  const udp::endpoint endpoint(address, s.Settings.UDPPort);
  auto l = std::make_unique<UDPListener>(UDPListener{udp::socket(s.Io), {}, {}});
  std::error_code ec;
  l->Socket.open(endpoint.protocol(), ec);
  if (ec) return ec;
  if (address.is_v6()) l->Socket.set_option(asio::ip::v6_only(true), ec);
  l->Socket.set_option(asio::socket_base::receive_buffer_size(UDPReceiveBufferSize), ec);
  l->Socket.set_option(asio::socket_base::send_buffer_size(UDPSendBufferSize), ec);
  ClaimPortExclusively(l->Socket);
  IgnorePortUnreachable(l->Socket);
  l->Socket.bind(endpoint, ec);
  if (ec) return ec;
  l->Socket.non_blocking(true, ec);
  if (ec) return ec;
  s.UDP.push_back(std::move(l));
  return {};
}

// On a host without IPv6 the default "::" can't be opened; it is then left out.
bool ipv6Missing(const std::error_code& ec) {
  return ec == asio::error::address_family_not_supported ||
         ec == std::errc::address_not_available;
}

}  // namespace

void EchoServerDeleter::operator()(EchoServer* server) const {
  StopEchoServer(*server);
  delete server;
}

std::expected<EchoServerPtr, std::string> StartEchoServer(asio::io_context& io,
                                                          const EchoSettings& settings) {
  EchoServerPtr s(new EchoServer{.Io = io,
                                 .Settings = settings,
                                 .TCP = {},
                                 .UDP = {},
                                 .Connections = {},
                                 .ConnectionsPerAddress = {},
                                 .Limiter = {.Limits = settings.UDPLimits},
                                 .Counters = {},
                                 .Stopped = false});
  const bool defaults = settings.ListenAddresses.empty();
  const std::vector<std::string> texts =
      defaults ? std::vector<std::string>{"0.0.0.0", "::"} : settings.ListenAddresses;
  for (const std::string& text : texts) {
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(text, ec);
    if (ec) return std::unexpected("'" + text + "' is not an IPv4 or IPv6 address");
    if ((ec = openTCP(*s, address))) {
      if (defaults && address.is_v6() && ipv6Missing(ec)) continue;
      return std::unexpected(openError("TCP", address, settings.TCPPort, ec));
    }
    if ((ec = openUDP(*s, address))) {
      return std::unexpected(openError("UDP", address, settings.UDPPort, ec));
    }
  }
  for (auto& l : s->TCP) accept(*s, *l);
  for (auto& l : s->UDP) receive(*s, *l);
  return s;
}

void StopEchoServer(EchoServer& s) {
  s.Stopped = true;
  std::error_code ignored;
  for (auto& l : s.TCP) {
    l->Acceptor.close(ignored);
    l->Backoff.cancel();
  }
  for (auto& l : s.UDP) l->Socket.close(ignored);
  while (!s.Connections.empty()) closeConnection(*s.Connections.front(), CloseReason::Stop);
}

std::vector<tcp::endpoint> EchoTCPEndpoints(const EchoServer& s) {
  std::vector<tcp::endpoint> out;
  for (const auto& l : s.TCP) {
    std::error_code ec;
    out.push_back(l->Acceptor.local_endpoint(ec));
  }
  return out;
}

std::vector<udp::endpoint> EchoUDPEndpoints(const EchoServer& s) {
  std::vector<udp::endpoint> out;
  for (const auto& l : s.UDP) {
    std::error_code ec;
    out.push_back(l->Socket.local_endpoint(ec));
  }
  return out;
}

EchoCounters ReadEchoCounters(const EchoServer& s) {
  const AtomicCounters& c = s.Counters;
  auto get = [](const std::atomic<uint64_t>& v) { return v.load(std::memory_order_relaxed); };
  return EchoCounters{
      .TCPAccepted = get(c.TCPAccepted),
      .TCPBytesEchoed = get(c.TCPBytesEchoed),
      .TCPRefusedTotalLimit = get(c.TCPRefusedTotalLimit),
      .TCPRefusedAddressLimit = get(c.TCPRefusedAddressLimit),
      .TCPClosedIdle = get(c.TCPClosedIdle),
      .TCPClosedLifetime = get(c.TCPClosedLifetime),
      .TCPAcceptErrors = get(c.TCPAcceptErrors),
      .TCPOpen = get(c.TCPOpen),
      .UDPEchoed = get(c.UDPEchoed),
      .UDPDroppedNotProbe = get(c.UDPDroppedNotProbe),
      .UDPDroppedMarked = get(c.UDPDroppedMarked),
      .UDPDroppedLowPort = get(c.UDPDroppedLowPort),
      .UDPDroppedAddressRate = get(c.UDPDroppedAddressRate),
      .UDPDroppedGlobalRate = get(c.UDPDroppedGlobalRate),
      .UDPSendErrors = get(c.UDPSendErrors),
  };
}

std::string DescribeEndpoints(const EchoServer& s) {
  std::string tcp_part;
  for (const tcp::endpoint& e : EchoTCPEndpoints(s)) {
    tcp_part += (tcp_part.empty() ? "" : ", ") + endpointText(e.address(), e.port());
  }
  std::string udp_part;
  for (const udp::endpoint& e : EchoUDPEndpoints(s)) {
    udp_part += (udp_part.empty() ? "" : ", ") + endpointText(e.address(), e.port());
  }
  return "TCP " + tcp_part + "; UDP " + udp_part;
}

std::string DescribeCounters(const EchoCounters& c) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  return "TCP: " + n(c.TCPAccepted) + " connections served, " + n(c.TCPBytesEchoed) +
         " bytes echoed; refused " + n(c.TCPRefusedTotalLimit) + " over the total limit, " +
         n(c.TCPRefusedAddressLimit) + " over the per-address limit; closed " +
         n(c.TCPClosedIdle) + " idle, " + n(c.TCPClosedLifetime) + " at the lifetime limit; " +
         n(c.TCPAcceptErrors) + " accept errors\n" + "UDP: " + n(c.UDPEchoed) +
         " probes echoed; dropped " + n(c.UDPDroppedNotProbe) + " not probe packets, " +
         n(c.UDPDroppedMarked) + " marked answers, " + n(c.UDPDroppedLowPort) +
         " from ports below 1024, " + n(c.UDPDroppedAddressRate) +
         " over the per-address rate, " + n(c.UDPDroppedGlobalRate) +
         " over the global rate; " + n(c.UDPSendErrors) + " send errors\n";
}

}  // namespace lorvane
