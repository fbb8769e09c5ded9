#include "echo/echo_server.h"

#include <algorithm>
#include <array>
#include <asio/ip/v6_only.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cmath>
#include <list>
#include <set>
#include <unordered_map>

#include "echo/receive_window.h"
#include "platform/clock.h"
#include "platform/datagrams.h"
#include "platform/listen.h"
#include "protocol/packet.h"

namespace lorvane {

namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Per connection: what is read is written back before the next read, so a connection
// never holds more than this many bytes, and a client that stops reading stops being read.
constexpr size_t TCPBufferSize = 4096;
// Datagrams read without going back to the io_context, so other sockets get their turn:
// batches are taken until at least this many have been.
constexpr size_t UDPBatch = 64;
// Pause after an accept error that is not the client's doing (no file descriptors or
// memory left): retrying at once would spin on the same error.
constexpr auto AcceptBackoff = std::chrono::milliseconds(100);
// The UDP receive queue rides out moments when the server isn't scheduled: 4 MiB holds
// some 50 ms of a 100,000-datagram-per-second flood, during which the kernel would otherwise
// drop datagrams blindly, well-behaved clients' among them. Linux grants at most
// net.core.rmem_max (see README).
constexpr int UDPReceiveBufferSize = 4 << 20;
constexpr int UDPSendBufferSize = 1 << 20;

// Every counter once, with the words around its number in DescribeCounters.
struct CounterEntry {
  uint64_t EchoCounters::*Field;
  const char* Before;  // nullptr: not printed (TCPOpen is a gauge, not a total)
  const char* After;
};
constexpr CounterEntry CounterTable[] = {
    {&EchoCounters::TCPAccepted, "TCP: ", " connections served"},
    {&EchoCounters::TCPBytesEchoed, ", ", " bytes echoed"},
    {&EchoCounters::TCPRefusedAddressLimit, "; refused ", " over the per-address limit"},
    {&EchoCounters::TCPRefusedNetworkLimit, ", ", " over the per-network limit"},
    {&EchoCounters::TCPRefusedTotalLimit, ", ", " over the total limit"},
    {&EchoCounters::TCPEvicted, "; ", " closed to make room for other networks"},
    {&EchoCounters::TCPClosedIdle, "; closed ", " idle"},
    {&EchoCounters::TCPClosedWriteTimeout, ", ", " not reading their echo"},
    {&EchoCounters::TCPClosedLifetime, ", ", " at the lifetime limit"},
    {&EchoCounters::TCPAcceptErrors, "; ", " accept errors"},
    {&EchoCounters::TCPOpen, nullptr, nullptr},
    {&EchoCounters::UDPEchoed, "\nUDP: ", " probes echoed"},
    {&EchoCounters::UDPBytesEchoed, " (", " bytes)"},
    {&EchoCounters::UDPDroppedNotProbe, "; dropped ", " not probe packets"},
    {&EchoCounters::UDPDroppedMarked, ", ", " marked answers"},
    {&EchoCounters::UDPDroppedLowPort, ", ", " from ports below 1024"},
    {&EchoCounters::UDPDroppedAddressRate, ", ", " over the per-address rate"},
    {&EchoCounters::UDPDroppedGlobalRate, ", ", " over the global rate"},
    {&EchoCounters::UDPSendErrors, "; ", " send errors"},
};
// A counter added to EchoCounters but not to the table would be neither read nor printed.
static_assert(sizeof(EchoCounters) == std::size(CounterTable) * sizeof(uint64_t));
// The server's thread writes the counters while others read them: every access to one goes
// through std::atomic_ref.
static_assert(alignof(uint64_t) >= std::atomic_ref<uint64_t>::required_alignment);

void bump(uint64_t& counter, uint64_t by = 1) {
  std::atomic_ref(counter).fetch_add(by, std::memory_order_relaxed);
}

struct Connection;
using ConnectionList = std::list<std::shared_ptr<Connection>>;

struct Connection {
  EchoServer& Server;
  tcp::socket Socket;
  asio::steady_timer Timer;
  asio::ip::address Peer;     // LimitKey of the client's address
  asio::ip::address Network;  // NetworkKey of it
  SteadyTime Opened;
  SteadyTime LastRead;        // when the client's bytes last arrived
  SteadyTime WriteStarted;    // when the echo under way began; meaningful while Writing
  bool Writing = false;
  ConnectionList::iterator Entry;  // in its network's list, oldest first
  bool Open = true;
  std::array<uint8_t, TCPBufferSize> Buffer;
};

// The open connections of one network, oldest first.
struct Network {
  ConnectionList Connections;
};

struct TCPListener {
  tcp::acceptor Acceptor;
  asio::steady_timer Backoff;
};

struct UDPListener {
  udp::socket Socket;
  // The first datagram of a turn arrives into slot 0 through the io_context; the ones
  // already waiting behind it follow in batches.
  DatagramBatch Batch;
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
  std::unordered_map<asio::ip::address, Network> Networks;
  // (open connections, network) for every network with any: the last holds most.
  std::set<std::pair<size_t, asio::ip::address>> NetworksBySize;
  int64_t Open = 0;
  std::unordered_map<asio::ip::address, int64_t> ConnectionsPerAddress;
  UDPRateLimiter Limiter;
  ReceiveWindows Windows;
  mutable EchoCounters Counters;  // mutable: read through std::atomic_ref, see bump
  bool Stopped = false;
};

namespace {

enum class CloseReason { Peer, Idle, WriteTimeout, Lifetime, Evicted, Stop };

// Moves a network's entry in NetworksBySize when its count changes.
void resize(EchoServer& s, const asio::ip::address& key, size_t before, size_t after) {
  if (before > 0) s.NetworksBySize.erase({before, key});
  if (after > 0) s.NetworksBySize.insert({after, key});
}

void closeConnection(Connection& c, CloseReason reason) {
  if (!c.Open) return;
  c.Open = false;
  std::error_code ignored;
  // A connection the server ends itself is reset: whatever it still had queued for a
  // client that doesn't read is freed at once instead of lingering in the kernel.
  if (reason != CloseReason::Peer && reason != CloseReason::Stop) {
    c.Socket.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  c.Socket.close(ignored);
  c.Timer.cancel();
  EchoServer& s = c.Server;
  if (reason == CloseReason::Idle) bump(s.Counters.TCPClosedIdle);
  if (reason == CloseReason::WriteTimeout) bump(s.Counters.TCPClosedWriteTimeout);
  if (reason == CloseReason::Lifetime) bump(s.Counters.TCPClosedLifetime);
  if (reason == CloseReason::Evicted) bump(s.Counters.TCPEvicted);
  std::atomic_ref(s.Counters.TCPOpen).fetch_sub(1, std::memory_order_relaxed);
  --s.Open;
  if (auto it = s.ConnectionsPerAddress.find(c.Peer); it != s.ConnectionsPerAddress.end()) {
    if (--it->second <= 0) s.ConnectionsPerAddress.erase(it);
  }
  const asio::ip::address key = c.Network;
  const auto net = s.Networks.find(key);
  const size_t before = net->second.Connections.size();
  resize(s, key, before, before - 1);
  // The last use of `c`: the pending handlers still hold the connection, but the eviction
  // and stop paths don't.
  net->second.Connections.erase(c.Entry);
  if (before == 1) s.Networks.erase(net);
}

// The moment the connection is due to close unless something happens: its lifetime, and
// the write deadline while an echo is under way, else the idle timeout.
SteadyTime deadline(const Connection& c) {
  const EchoSettings& settings = c.Server.Settings;
  const SteadyTime waiting = c.Writing ? c.WriteStarted + settings.WriteTimeout
                                       : c.LastRead + settings.IdleTimeout;
  return std::min(c.Opened + settings.MaxConnectionTime, waiting);
}

// One timer per connection, set to its deadline; reads and writes only move time stamps,
// and the timer re-reads them when it wakes.
void armTimer(const std::shared_ptr<Connection>& c) {
  c->Timer.expires_at(deadline(*c));
  c->Timer.async_wait([c](const std::error_code& ec) {
    if (ec || !c->Open) return;
    const SteadyTime t = now();
    if (t >= c->Opened + c->Server.Settings.MaxConnectionTime) {
      closeConnection(*c, CloseReason::Lifetime);
    } else if (t >= deadline(*c)) {
      closeConnection(*c, c->Writing ? CloseReason::WriteTimeout : CloseReason::Idle);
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
    c->LastRead = c->WriteStarted = now();
    c->Writing = true;
    if (deadline(*c) < c->Timer.expiry()) armTimer(c);
    asio::async_write(c->Socket, asio::buffer(c->Buffer.data(), n),
                      [c](const std::error_code& wec, size_t written) {
                        if (wec || !c->Open) {
                          closeConnection(*c, CloseReason::Peer);
                          return;
                        }
                        bump(c->Server.Counters.TCPBytesEchoed, written);
                        c->Writing = false;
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

size_t openIn(const EchoServer& s, const asio::ip::address& network) {
  const auto it = s.Networks.find(network);
  return it == s.Networks.end() ? 0 : it->second.Connections.size();
}

// When the server is full: the network that holds most gives up its oldest connection, if
// it holds more than the newcomer's network would with the newcomer. Equal shares are
// left as they are, so two networks never take turns evicting each other.
bool makeRoom(EchoServer& s, const asio::ip::address& network) {
  if (s.NetworksBySize.empty()) return false;
  const auto [largest, key] = *s.NetworksBySize.rbegin();
  if (openIn(s, network) + 1 >= largest) return false;
  const std::shared_ptr<Connection> oldest = s.Networks.at(key).Connections.front();
  closeConnection(*oldest, CloseReason::Evicted);
  return true;
}

void admit(EchoServer& s, tcp::socket socket) {
  std::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;  // the client has already gone
  const asio::ip::address peer = LimitKey(remote.address());
  const asio::ip::address network = NetworkKey(remote.address());
  const EchoSettings& limits = s.Settings;
  const auto from_peer = s.ConnectionsPerAddress.find(peer);
  if (from_peer != s.ConnectionsPerAddress.end() &&
      from_peer->second >= limits.MaxConnectionsPerAddress) {
    bump(s.Counters.TCPRefusedAddressLimit);
    refuse(socket);
    return;
  }
  if (static_cast<int64_t>(openIn(s, network)) >= limits.MaxConnectionsPerNetwork) {
    bump(s.Counters.TCPRefusedNetworkLimit);
    refuse(socket);
    return;
  }
  if (s.Open >= limits.MaxConnections && !makeRoom(s, network)) {
    bump(s.Counters.TCPRefusedTotalLimit);
    refuse(socket);
    return;
  }
  ++s.ConnectionsPerAddress[peer];
  ++s.Open;
  bump(s.Counters.TCPAccepted);
  bump(s.Counters.TCPOpen);
  socket.set_option(tcp::no_delay(true), ec);
  const SteadyTime t = now();
  auto c = std::make_shared<Connection>(Connection{
      .Server = s,
      .Socket = std::move(socket),
      .Timer = asio::steady_timer(s.Io),
      .Peer = peer,
      .Network = network,
      .Opened = t,
      .LastRead = t,
      .WriteStarted = t,
      .Writing = false,
      .Entry = {},
      .Open = true,
      .Buffer = {},
  });
  ConnectionList& list = s.Networks[network].Connections;
  c->Entry = list.insert(list.end(), c);
  resize(s, network, list.size() - 1, list.size());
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

// Whether one datagram gets an answer; counts the ones that don't, and marks and stamps the
// ones that do.
bool judgeDatagram(EchoServer& s, std::span<uint8_t> data, const udp::endpoint& from) {
  const int64_t received = UnixNanosNow();
  switch (ClassifyDatagram(data, from.port())) {
    case DatagramVerdict::NotProbe: bump(s.Counters.UDPDroppedNotProbe); return false;
    case DatagramVerdict::Marked: bump(s.Counters.UDPDroppedMarked); return false;
    case DatagramVerdict::LowPort: bump(s.Counters.UDPDroppedLowPort); return false;
    case DatagramVerdict::Answer: break;
  }
  // Recorded before the rate limits: a probe refused here was received, and its loss is
  // the server's side, not the client's uplink.
  EchoStamp stamp =
      RecordReceipt(s.Windows, from, ReadBigEndian<uint32_t>(data.data() + SeqOffset), now());
  stamp.Received = received;
  switch (AdmitAnswer(s.Limiter, LimitKey(from.address()), data.size(), now())) {
    case RateVerdict::OverAddressRate: bump(s.Counters.UDPDroppedAddressRate); return false;
    case RateVerdict::OverGlobalRate: bump(s.Counters.UDPDroppedGlobalRate); return false;
    case RateVerdict::Answer: break;
  }
  WriteEchoStamp(data, stamp);
  MarkAnswer(data);
  return true;
}

// Judges the datagrams in slots [0, filled), sends the answers in one go and counts them.
// The socket is non-blocking: when the system's send buffer is full an answer is dropped
// rather than queued, as the network itself would drop it.
void answerBatch(EchoServer& s, UDPListener& l, size_t filled) {
  for (size_t i = 0; i < filled; ++i) {
    Datagram& d = l.Batch.Slots[i];
    d.Answer = judgeDatagram(s, DatagramBytes(l.Batch, i).first(d.Size), d.Peer);
  }
  SendAnswers(l.Socket, l.Batch, filled);
  uint64_t echoed = 0;
  uint64_t bytes = 0;
  uint64_t failed = 0;
  for (size_t i = 0; i < filled; ++i) {
    const Datagram& d = l.Batch.Slots[i];
    if (!d.Answer) continue;
    if (!d.Sent) {
      ++failed;
      continue;
    }
    ++echoed;
    bytes += d.Size;
  }
  if (failed > 0) bump(s.Counters.UDPSendErrors, failed);
  if (echoed > 0) bump(s.Counters.UDPEchoed, echoed);
  if (bytes > 0) bump(s.Counters.UDPBytesEchoed, bytes);
}

// Answers the datagrams waiting on the socket, batch by batch, without a round through the
// io_context.
void drain(EchoServer& s, UDPListener& l) {
  size_t taken = 0;
  while (taken < UDPBatch) {
    const size_t filled = ReceiveDatagrams(l.Socket, l.Batch, 0);
    if (filled == 0) return;
    answerBatch(s, l, filled);
    taken += filled;
    if (filled < l.Batch.Slots.size()) return;
  }
}

void receive(EchoServer& s, UDPListener& l) {
  Datagram& first = l.Batch.Slots[0];
  l.Socket.async_receive_from(
      asio::buffer(DatagramBytes(l.Batch, 0).data(), l.Batch.SlotSize), first.Peer,
      [&s, &l](const std::error_code& ec, size_t n) {
        if (s.Stopped || ec == asio::error::operation_aborted) return;
        // The first datagram is answered at once, so that a lone probe's echo waits for no
        // further receive. Errors (on Windows an earlier answer's "port unreachable", where
        // the system still reports it) concern one datagram, not the socket: go on reading.
        if (!ec) {
          Datagram& d = l.Batch.Slots[0];
          d.Size = n;
          answerBatch(s, l, 1);
        }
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
  // Accepted connections inherit these, and the handshake already offers the small window.
  const int buffer = static_cast<int>(s.Settings.TCPSocketBuffer);
  l->Acceptor.set_option(asio::socket_base::receive_buffer_size(buffer), ec);
  if (ec) return ec;
  l->Acceptor.set_option(asio::socket_base::send_buffer_size(buffer), ec);
  if (ec) return ec;
  l->Acceptor.bind(endpoint, ec);
  if (ec) return ec;
  l->Acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return ec;
  s.TCP.push_back(std::move(l));
  return {};
}

std::error_code openUDP(EchoServer& s, const asio::ip::address& address) {
  const udp::endpoint endpoint(address, s.Settings.UDPPort);
  auto l = std::make_unique<UDPListener>(UDPListener{udp::socket(s.Io), NewDatagramBatch()});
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
                                 .Networks = {},
                                 .NetworksBySize = {},
                                 .Open = 0,
                                 .ConnectionsPerAddress = {},
                                 .Limiter = {.Limits = settings.UDPLimits},
                                 .Windows = {.MaxFlows = settings.UDPLimits.MaxAddresses},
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
  while (!s.Networks.empty()) {
    const std::shared_ptr<Connection> c = s.Networks.begin()->second.Connections.front();
    closeConnection(*c, CloseReason::Stop);
  }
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
  EchoCounters out;
  for (const CounterEntry& c : CounterTable) {
    out.*c.Field = std::atomic_ref(s.Counters.*c.Field).load(std::memory_order_relaxed);
  }
  return out;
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

namespace {

std::string seconds(Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

std::string kbit(double bytes_per_second) {
  return std::to_string(std::llround(bytes_per_second * 8 / 1000)) + " kbit/s";
}

}  // namespace

std::string DescribeLimits(const EchoSettings& e) {
  auto n = [](auto v) { return std::to_string(static_cast<int64_t>(v)); };
  const RateLimits& u = e.UDPLimits;
  return "TCP " + n(e.MaxConnections) + " connections, " + n(e.MaxConnectionsPerAddress) +
         " per address, " + n(e.MaxConnectionsPerNetwork) + " per network; idle " +
         seconds(e.IdleTimeout) + ", write " + seconds(e.WriteTimeout) + ", lifetime " +
         seconds(e.MaxConnectionTime) + "; buffers " + n(e.TCPSocketBuffer) + " bytes; UDP " +
         kbit(u.RatePerAddress) + " per address (burst " + n(u.BurstPerAddress) +
         " bytes), " + kbit(u.Rate) + " in total (burst " + n(u.Burst) + " bytes), " +
         n(u.MaxAddresses) + " addresses tracked";
}

std::string DescribeCounters(const EchoCounters& counters) {
  std::string out;
  for (const CounterEntry& c : CounterTable) {
    if (c.Before) out += c.Before + std::to_string(counters.*c.Field) + c.After;
  }
  return out + "\n";
}

}  // namespace lorvane
