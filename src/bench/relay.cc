#include "bench/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <queue>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace lorvane {

namespace {

// A file descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

constexpr int SocketBufferBytes = 4 << 20;
// Datagrams or accepts taken per wake-up at most, so that due releases are never starved.
constexpr int DrainLimit = 256;

int64_t unixNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::expected<sockaddr_in, std::string> loopbackAddress(const std::string& text, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, text.c_str(), &a.sin_addr) != 1) {
    return std::unexpected("'" + text + "' is not an IPv4 address");
  }
  if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) {
    return std::unexpected(text + " is not a loopback address: the relay stays on this host");
  }
  return a;
}

uint64_t addressKey(const sockaddr_in& a) {
  return (static_cast<uint64_t>(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port);
}

void setInt(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

// One client's UDP exchange: its own socket towards the server, so answers find the way back.
struct Flow {
  sockaddr_in Client{};
  Fd Upstream{};
  std::deque<uint64_t> Awaiting{};  // forwarded probes without an answer yet, oldest first
};

struct Connection {
  Fd Client{};
  Fd Upstream{};
  int64_t LastDue = 0;  // chunks never overtake each other
  int64_t BytesForwarded = 0;
  int64_t BytesAnswered = 0;
  // Forwarded chunks by index, with the count of answered bytes that completes each echo.
  std::deque<std::pair<uint64_t, int64_t>> Awaiting{};
};

// A probe datagram or a TCP chunk held until Due.
struct Release {
  int64_t Due = 0;
  uint64_t Order = 0;  // equal Due: first come, first out
  bool Datagram = true;
  uint64_t Owner = 0;  // the flow's address key or the connection's number
  uint64_t Index = 0;  // into the truth's datagrams or chunks
  std::vector<uint8_t> Bytes{};
  bool operator>(const Release& o) const {
    return std::tie(Due, Order) > std::tie(o.Due, o.Order);
  }
};

enum class Source { Stop, ClientUDP, Listener, Flow, ConnectionClient, ConnectionUpstream };

}  // namespace

struct Relay {
  RelaySettings Settings;
  Fd Stop{};
  Fd UDP{};
  Fd TCP{};
  sockaddr_in ServerUDP{};
  sockaddr_in ServerTCP{};
  std::map<uint64_t, Flow> Flows{};
  std::map<uint64_t, Connection> Connections{};
  std::priority_queue<Release, std::vector<Release>, std::greater<>> Held{};
  uint64_t Order = 0;
  int64_t Answers = 0;
  uint64_t NextConnection = 0;
  RelayTruth Truth{};
  std::array<uint8_t, 65536> Buffer{};
};

void RelayDeleter::operator()(Relay* relay) const { delete relay; }

namespace {

std::expected<Fd, std::string> bound(int type, const sockaddr_in& address) {
  // Non-blocking: the accept loop takes connections until none is waiting.
  Fd s(socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return std::unexpected(systemError("socket"));
  setInt(s.fd, SOL_SOCKET, SO_REUSEADDR, 1);
  setInt(s.fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
  if (type == SOCK_DGRAM) {
    setInt(s.fd, SOL_SOCKET, SO_RCVBUF, SocketBufferBytes);
    setInt(s.fd, SOL_SOCKET, SO_SNDBUF, SocketBufferBytes);
  }
  if (bind(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(systemError("bind"));
  }
  if (type == SOCK_STREAM && listen(s.fd, 64) != 0) return std::unexpected(systemError("listen"));
  return s;
}

uint16_t boundPort(const Fd& s) {
  if (s.fd < 0) return 0;
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// Takes one datagram or chunk without waiting, with its kernel receive time stamp (the
// present moment when there is none). Returns its length, 0 at a stream's end, -1 when
// nothing was waiting or on an error.
ssize_t receiveStamped(int fd, std::span<uint8_t> buffer, int64_t& stamp, sockaddr_in* from) {
  iovec iov{buffer.data(), buffer.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
  msghdr msg{};
  msg.msg_name = from;
  msg.msg_namelen = from ? sizeof *from : 0;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control.data();
  msg.msg_controllen = control.size();
  const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
  if (n < 0) return -1;
  stamp = unixNow();
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec ts{};
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      stamp = static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
  }
  return n;
}

// Blocking sockets: TCP writes wait for room, reads never wait (MSG_DONTWAIT).
bool sendAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

Flow* flowFor(Relay& r, const sockaddr_in& client) {
  const uint64_t key = addressKey(client);
  if (auto it = r.Flows.find(key); it != r.Flows.end()) return &it->second;
  Fd upstream(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (upstream.fd < 0) return nullptr;
  setInt(upstream.fd, SOL_SOCKET, SO_RCVBUF, SocketBufferBytes);
  setInt(upstream.fd, SOL_SOCKET, SO_SNDBUF, SocketBufferBytes);
  if (connect(upstream.fd, reinterpret_cast<const sockaddr*>(&r.ServerUDP), sizeof r.ServerUDP) != 0) {
    return nullptr;
  }
  return &r.Flows.emplace(key, Flow{client, std::move(upstream), {}}).first->second;
}

void onClientDatagrams(Relay& r) {
  for (int i = 0; i < DrainLimit; ++i) {
    sockaddr_in from{};
    int64_t arrived = 0;
    const ssize_t n = receiveStamped(r.UDP.fd, r.Buffer, arrived, &from);
    if (n < 0) return;
    Flow* flow = flowFor(r, from);
    if (flow == nullptr) continue;
    const std::span<const uint8_t> bytes(r.Buffer.data(), static_cast<size_t>(n));
    if (bytes.size() != r.Settings.ProbeSize) {
      send(flow->Upstream.fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
      ++r.Truth.PassedThrough;
      continue;
    }
    DatagramTruth t;
    t.Index = r.Truth.Datagrams.size();
    t.Arrived = arrived;
    t.Plan = PlanDatagram(r.Settings.Impairment, t.Index);
    r.Truth.Datagrams.push_back(t);
    if (t.Plan.Dropped) continue;
    r.Held.push(Release{arrived + t.Plan.Delay.count(), r.Order++, true, addressKey(from), t.Index,
                        {bytes.begin(), bytes.end()}});
  }
}

void onServerDatagrams(Relay& r, uint64_t key) {
  const auto it = r.Flows.find(key);
  if (it == r.Flows.end()) return;
  Flow& flow = it->second;
  for (int i = 0; i < DrainLimit; ++i) {
    const ssize_t n = recv(flow.Upstream.fd, r.Buffer.data(), r.Buffer.size(), MSG_DONTWAIT);
    if (n < 0) return;
    sendto(r.UDP.fd, r.Buffer.data(), static_cast<size_t>(n), MSG_DONTWAIT,
           reinterpret_cast<const sockaddr*>(&flow.Client), sizeof flow.Client);
    const int64_t now = unixNow();
    if (static_cast<size_t>(n) != r.Settings.ProbeSize) continue;
    if (flow.Awaiting.empty()) {
      ++r.Truth.UnmatchedAnswers;
      continue;
    }
    DatagramTruth& t = r.Truth.Datagrams[flow.Awaiting.front()];
    flow.Awaiting.pop_front();
    t.Answered = now;
    t.AnswerRank = r.Answers++;
  }
}

void onAccept(Relay& r) {
  for (int i = 0; i < DrainLimit; ++i) {
    Fd client(accept4(r.TCP.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.fd < 0) return;
    Fd upstream(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (upstream.fd < 0 ||
        connect(upstream.fd, reinterpret_cast<const sockaddr*>(&r.ServerTCP), sizeof r.ServerTCP) != 0) {
      continue;  // the client sees its connection closed
    }
    setInt(client.fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    setInt(client.fd, IPPROTO_TCP, TCP_NODELAY, 1);
    setInt(upstream.fd, IPPROTO_TCP, TCP_NODELAY, 1);
    r.Connections.emplace(r.NextConnection++, Connection{std::move(client), std::move(upstream)});
  }
}

void onClientChunk(Relay& r, uint64_t number) {
  const auto it = r.Connections.find(number);
  if (it == r.Connections.end()) return;
  Connection& c = it->second;
  int64_t arrived = 0;
  const ssize_t n = receiveStamped(c.Client.fd, r.Buffer, arrived, nullptr);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    r.Connections.erase(it);  // chunks still held for it are dropped on release
    return;
  }
  ChunkTruth t;
  t.Index = r.Truth.Chunks.size();
  t.Connection = number;
  t.Bytes = n;
  t.Arrived = arrived;
  t.Planned = PlanTCPChunk(r.Settings.Impairment, t.Index);
  r.Truth.Chunks.push_back(t);
  c.LastDue = std::max(arrived + t.Planned.count(), c.LastDue);
  r.Held.push(Release{c.LastDue, r.Order++, false, number, t.Index,
                      {r.Buffer.begin(), r.Buffer.begin() + n}});
}

void onServerChunk(Relay& r, uint64_t number) {
  const auto it = r.Connections.find(number);
  if (it == r.Connections.end()) return;
  Connection& c = it->second;
  const ssize_t n = recv(c.Upstream.fd, r.Buffer.data(), r.Buffer.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0 || !sendAll(c.Client.fd, std::span(r.Buffer.data(), static_cast<size_t>(n)))) {
    r.Connections.erase(it);
    return;
  }
  const int64_t now = unixNow();
  c.BytesAnswered += n;
  while (!c.Awaiting.empty() && c.Awaiting.front().second <= c.BytesAnswered) {
    r.Truth.Chunks[c.Awaiting.front().first].Answered = now;
    c.Awaiting.pop_front();
  }
}

void release(Relay& r, const Release& x) {
  if (x.Datagram) {
    const auto it = r.Flows.find(x.Owner);
    if (it == r.Flows.end()) return;
    send(it->second.Upstream.fd, x.Bytes.data(), x.Bytes.size(), MSG_DONTWAIT);
    r.Truth.Datagrams[x.Index].Forwarded = unixNow();
    it->second.Awaiting.push_back(x.Index);
    return;
  }
  const auto it = r.Connections.find(x.Owner);
  if (it == r.Connections.end()) return;
  Connection& c = it->second;
  if (!sendAll(c.Upstream.fd, x.Bytes)) {
    r.Connections.erase(it);
    return;
  }
  r.Truth.Chunks[x.Index].Forwarded = unixNow();
  c.BytesForwarded += static_cast<int64_t>(x.Bytes.size());
  c.Awaiting.emplace_back(x.Index, c.BytesForwarded);
}

void releaseDue(Relay& r) {
  while (!r.Held.empty() && r.Held.top().Due <= unixNow()) {
    const Release x = r.Held.top();
    r.Held.pop();
    release(r, x);
  }
}

}  // namespace

std::expected<RelayPtr, std::string> OpenRelay(const RelaySettings& settings) {
  RelayPtr r(new Relay{.Settings = settings});
  r->Stop = Fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (r->Stop.fd < 0) return std::unexpected(systemError("eventfd"));
  const auto server = loopbackAddress(settings.ServerAddress, 0);
  if (!server) return std::unexpected(server.error());
  if (settings.ServerUDPPort != 0) {
    r->ServerUDP = *server;
    r->ServerUDP.sin_port = htons(settings.ServerUDPPort);
    const auto listen = loopbackAddress(settings.ListenAddress, settings.UDPPort);
    if (!listen) return std::unexpected(listen.error());
    auto s = bound(SOCK_DGRAM, *listen);
    if (!s) return std::unexpected("UDP " + s.error());
    r->UDP = std::move(*s);
  }
  if (settings.ServerTCPPort != 0) {
    r->ServerTCP = *server;
    r->ServerTCP.sin_port = htons(settings.ServerTCPPort);
    const auto listen = loopbackAddress(settings.ListenAddress, settings.TCPPort);
    if (!listen) return std::unexpected(listen.error());
    auto s = bound(SOCK_STREAM, *listen);
    if (!s) return std::unexpected("TCP " + s.error());
    r->TCP = std::move(*s);
  }
  r->Truth.Impairment = settings.Impairment;
  r->Truth.ProbeSize = settings.ProbeSize;
  return r;
}

uint16_t RelayUDPPort(const Relay& relay) { return boundPort(relay.UDP); }
uint16_t RelayTCPPort(const Relay& relay) { return boundPort(relay.TCP); }

void StopRelay(Relay& relay) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(relay.Stop.fd, &one, sizeof one);
}

RelayTruth RunRelay(Relay& r) {
  // The kernel may otherwise wake a timed wait up to 50 us late; the held delays are the point.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const int64_t end = unixNow() + r.Settings.MaxRunTime.count();
  std::vector<pollfd> fds;
  std::vector<std::pair<Source, uint64_t>> sources;
  auto watch = [&](const Fd& fd, Source source, uint64_t key) {
    if (fd.fd < 0) return;
    fds.push_back(pollfd{fd.fd, POLLIN, 0});
    sources.emplace_back(source, key);
  };
  for (;;) {
    releaseDue(r);
    const int64_t now = unixNow();
    if (now >= end) break;
    fds.clear();
    sources.clear();
    watch(r.Stop, Source::Stop, 0);
    watch(r.UDP, Source::ClientUDP, 0);
    watch(r.TCP, Source::Listener, 0);
    for (const auto& [key, flow] : r.Flows) watch(flow.Upstream, Source::Flow, key);
    for (const auto& [number, c] : r.Connections) {
      watch(c.Client, Source::ConnectionClient, number);
      watch(c.Upstream, Source::ConnectionUpstream, number);
    }
    int64_t wait = end - now;
    if (!r.Held.empty()) wait = std::clamp<int64_t>(r.Held.top().Due - now, 0, wait);
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto [source, key] = sources[i];
      switch (source) {
        case Source::ClientUDP: onClientDatagrams(r); break;
        case Source::Listener: onAccept(r); break;
        case Source::Flow: onServerDatagrams(r, key); break;
        case Source::ConnectionClient: onClientChunk(r, key); break;
        case Source::ConnectionUpstream: onServerChunk(r, key); break;
        case Source::Stop: break;
      }
    }
  }
  return std::move(r.Truth);
}

}  // namespace lorvane
