#include "probes/udp_probe.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "platform/clock.h"
#include "platform/datagrams.h"
#include "platform/error_text.h"
#include "probes/probe_common.h"
#include "protocol/echo_stamp.h"
#include "protocol/packet.h"

namespace lorvane {

namespace {

constexpr const char* kResolveFailed = "Не удалось разрешить UDP адрес ";
constexpr const char* kOpenFailed = "Не удалось открыть UDP сокет к ";

constexpr int kSocketBufferBytes = 1'048'576;
// Bounds how long a receive waits before it looks at the stop signal again.
constexpr Duration kReadDeadline = std::chrono::milliseconds(500);
// Room for the largest datagram UDP carries. A probe is far smaller, but a truncated receive
// completes twice on Windows, and the second completion would take the place of the next
// echo.
constexpr size_t kReceiveBufferBytes = 65536;
// Marks a packet without an accepted echo; accepted round trips are never negative.
constexpr Duration kNoEcho{-1};
// The longest single wait for the last echoes; a longer timeout is waited out in such
// slices, so that no clock arithmetic sees a practically endless time.
constexpr Duration kWaitSlice = std::chrono::hours(1);

using asio::ip::udp;

// One packet sent, as the probe remembers it.
struct SentPacket {
  int64_t stamp = 0;             // the time stamp written into it, wall clock
  ProbeClock::time_point at{};   // when it was sent, monotonic clock
  Duration rtt = kNoEcho;        // of its accepted echo
  int64_t echoes = 0;            // echoes accepted
  std::optional<EchoStamp> serverStamp;  // of the echo whose round trip is kept
};

// What the sending side and the receiver thread share. The Asio socket object and everything
// in the "receiver" block belong to the receiver thread: only handlers run by `io`, which
// that thread alone runs, touch them. The sending side sends on the socket's system handle
// (SendDatagram), never through the Asio object, so one thread never reads the object's
// state while the other changes it. The measurement is guarded by `mu`.
struct Shared {
  asio::io_context io;
  udp::socket socket{io};

  // Receiver.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kReceiveBufferBytes);
  asio::steady_timer readTimer{io};
  asio::cancellation_signal readCancel;
  uint64_t reads = 0;  // numbers the reads, so that a late deadline can't cancel a newer read
  bool stopping = false;  // the stop signal: no read is started once it is set

  std::mutex mu;
  uint32_t highest = 0;  // highest Seq among accepted echoes, 0 for none yet
  int64_t outOfOrder = 0;
  Duration lastRTT{0};
  // Indexed by Seq; grows by one entry as each packet is sent, so an echo is accepted only
  // for a packet already sent, and memory follows what was sent rather than the count asked
  // for.
  std::vector<SentPacket> packets{SentPacket{}};
  int64_t echoed = 0;  // packets with an accepted echo
  std::condition_variable allEchoed;  // signalled when every packet sent has its echo
  bool portRefused = false;  // the system reported the server's port unreachable
};

// An ICMP "port unreachable" for the connected address comes back as a receive (on Linux
// also a send) error: connection refused on POSIX systems, connection reset on Windows.
bool portUnreachable(const std::error_code& ec) {
  return ec == asio::error::connection_refused || ec == asio::error::connection_reset;
}

void noteError(Shared& s, const std::error_code& ec) {
  if (!portUnreachable(ec)) return;
  std::lock_guard lock(s.mu);
  s.portRefused = true;
}

// Only the echo of a packet sent, with its sequence number and time stamp exactly as sent,
// counts; its round trip runs on the monotonic clock from the send, so neither a peer's
// stamp nor a step of the wall clock can bend it.
void acceptEcho(Shared& s, std::span<const uint8_t> datagram,
                ProbeClock::time_point receivedAt) {
  const auto packet = ParsePacket(datagram);
  if (!packet) return;
  std::lock_guard lock(s.mu);
  if (packet->Seq == 0 || packet->Seq >= s.packets.size()) return;
  SentPacket& sent = s.packets[packet->Seq];
  if (packet->Timestamp != sent.stamp) return;
  if (packet->Seq < s.highest) {
    ++s.outOfOrder;
  } else if (packet->Seq > s.highest) {
    s.highest = packet->Seq;
  }
  if (sent.rtt == kNoEcho) ++s.echoed;
  ++sent.echoes;
  sent.rtt = std::max(receivedAt - sent.at, Duration(0));
  sent.serverStamp = ReadEchoStamp(datagram);
  s.lastRTT = sent.rtt;
  if (s.echoed + 1 == static_cast<int64_t>(s.packets.size())) s.allEchoed.notify_all();
}

// One pass of the receiver: a read with its own 500 ms deadline; whatever ends it, the next
// pass starts unless the stop signal is set.
void startRead(Shared& s) {
  if (s.stopping) return;
  const uint64_t number = ++s.reads;
  s.socket.async_receive(
      asio::buffer(s.buffer),
      asio::bind_cancellation_slot(s.readCancel.slot(), [&s](const std::error_code& ec,
                                                             size_t n) {
        const auto receivedAt = ProbeClock::now();
        s.readTimer.cancel();
        if (!ec) acceptEcho(s, std::span(s.buffer.data(), n), receivedAt);
        if (ec) noteError(s, ec);
        startRead(s);
      }));
  s.readTimer.expires_after(kReadDeadline);
  s.readTimer.async_wait([&s, number](const std::error_code& ec) {
    if (!ec && number == s.reads) s.readCancel.emit(asio::cancellation_type::total);
  });
}

// The receiver thread. Stop() raises the stop signal, cuts the read under way short and
// joins, so that nothing the thread touches goes while it runs; it is also run on the way
// out of the probe, whatever way that is.
struct Receiver {
  Shared& s;
  std::thread thread;

  explicit Receiver(Shared& shared) : s(shared), thread([this] {
    startRead(s);
    s.io.run();
  }) {}
  ~Receiver() { Stop(); }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  void Stop() {
    if (!thread.joinable()) return;
    asio::post(s.io, [&shared = s] {
      shared.stopping = true;
      shared.readCancel.emit(asio::cancellation_type::total);
      shared.readTimer.cancel();
    });
    thread.join();
  }
};

// Waits until every packet sent has its echo or `timeout` has passed.
void waitForLastEchoes(Shared& s, Duration timeout) {
  const auto deadline = DeadlineAfter(timeout);
  std::unique_lock lock(s.mu);
  while (s.echoed + 1 < static_cast<int64_t>(s.packets.size())) {
    const auto now = ProbeClock::now();
    if (now >= deadline) return;
    s.allEchoed.wait_for(lock, std::min<Duration>(deadline - now, kWaitSlice));
  }
}

udp::endpoint pickEndpoint(const udp::resolver::results_type& results) {
  for (const auto& entry : results) {
    if (entry.endpoint().address().is_v4()) return entry.endpoint();
  }
  return results.begin()->endpoint();
}

}  // namespace

Stats RunUDP(std::stop_token stop, const std::string& host, int64_t port, int64_t count,
             int64_t rate, Duration timeout, const ProgressFunc& progress) {
  return RunUDPWithEchoes(stop, host, port, count, rate, timeout, progress).Stats;
}

UDPRun RunUDPWithEchoes(std::stop_token stop, const std::string& host, int64_t port,
                        int64_t count, int64_t rate, Duration timeout,
                        const ProgressFunc& progress) {
  const Pacing pacing = NormalisePacing(count, rate);
  const std::string address = AddressText(host, port);

  Shared s;
  const auto resolved = ResolveUDP(s.io, host, port);
  if (!resolved) {
    return {FailedSetup("UDP", pacing.count, kResolveFailed + address + ": " + resolved.error()),
            {}};
  }
  std::error_code ec = stop.stop_requested() ? asio::error::operation_aborted : std::error_code();
  const udp::endpoint endpoint = pickEndpoint(*resolved);
  if (!ec) s.socket.open(endpoint.protocol(), ec);
  if (!ec) s.socket.connect(endpoint, ec);
  if (ec) {
    return {FailedSetup("UDP", pacing.count, kOpenFailed + address + ": " + ErrorMessage(ec)),
            {}};
  }
  std::error_code ignored;
  s.socket.set_option(udp::socket::receive_buffer_size(kSocketBufferBytes), ignored);
  s.socket.set_option(udp::socket::send_buffer_size(kSocketBufferBytes), ignored);

  // Taken before the receiver starts: from then on the Asio object is the receiver's.
  const udp::socket::native_handle_type handle = s.socket.native_handle();
  Receiver receiver(s);
  const PreciseSleeps precise;
  int64_t sent = 0;
  ProbeClock::time_point due = ProbeClock::now();
  for (int64_t seq = 1; seq <= pacing.count; ++seq) {
    if (stop.stop_requested()) break;
    const auto start = ProbeClock::now();
    ++sent;
    const PacketBytes packet = NewPingPacket(PacketTypeUDP, static_cast<uint32_t>(seq));
    {
      std::lock_guard lock(s.mu);
      s.packets.push_back(
          SentPacket{ParsePacket(packet)->Timestamp, ProbeClock::now(), kNoEcho, 0, std::nullopt});
    }
    const std::error_code sendError = SendDatagram(handle, packet, timeout);
    noteError(s, sendError);
    const bool failed = static_cast<bool>(sendError);
    if (progress) {
      Duration last;
      {
        std::lock_guard lock(s.mu);
        last = s.lastRTT;
      }
      progress(seq, pacing.count, last, failed);
    }
    due = NextDue(due, start, pacing.interval);
    SleepUntil(due);
  }
  if (sent == pacing.count) waitForLastEchoes(s, timeout);
  receiver.Stop();

  std::vector<Duration> rtts;
  std::vector<EchoRecord> echoes;
  int64_t outOfOrder = 0;
  bool portRefused = false;
  {
    std::lock_guard lock(s.mu);
    for (int64_t seq = 1; seq <= sent; ++seq) {
      const SentPacket& p = s.packets[static_cast<size_t>(seq)];
      if (p.rtt != kNoEcho) rtts.push_back(p.rtt);
      echoes.push_back(EchoRecord{p.stamp, p.echoes, p.rtt == kNoEcho ? Duration(0) : p.rtt,
                                  p.serverStamp});
    }
    outOfOrder = s.outOfOrder;
    portRefused = s.portRefused;
  }
  Stats stats = CalculateStats("UDP", sent, rtts);
  stats.OutOfOrder = outOfOrder;
  stats.PortRefused = portRefused;
  return {std::move(stats), std::move(echoes)};
}

}  // namespace lorvane
