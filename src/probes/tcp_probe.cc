#include "probes/tcp_probe.h"

#include <algorithm>
#include <vector>

#include <asio.hpp>

#include "platform/clock.h"
#include "platform/error_text.h"
#include "probes/probe_common.h"
#include "protocol/packet.h"

namespace lorvane {

namespace {

constexpr const char* kConnectFailed = "Не удалось подключиться к TCP ";
constexpr const char* kServerClosed = "Сервер закрыл TCP соединение ";

constexpr Duration kConnectLimit = std::chrono::seconds(5);

using asio::ip::tcp;

// The one connection of a probe and the context that drives it. Only the probe's thread
// touches it; the socket closes when it goes.
struct Link {
  asio::io_context io;
  tcp::socket socket{io};
  std::array<uint8_t, PacketSize> buffer{};  // every echo is read through it
};

// How one asynchronous operation ended.
struct Outcome {
  bool done = false;
  std::error_code ec;
  int64_t bytes = 0;
};

// Runs the link's context until `out` is done or `deadline` passes. On the deadline
// `interrupt` cancels the operation, whose handler then runs, so that nothing stays
// pending into the next operation. Sync socket calls have no deadline; this is ours.
template <typename Interrupt>
void runUntil(Link& link, ProbeClock::time_point deadline, const Outcome& out,
              Interrupt interrupt) {
  link.io.restart();
  while (!out.done && link.io.run_one_until(deadline) > 0) {
  }
  if (!out.done) {
    interrupt();
    link.io.restart();
    link.io.run();
  }
}

// The server closed or reset the stream: nothing written from now on comes back.
bool streamEnded(const std::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::connection_aborted || ec == asio::error::broken_pipe ||
         ec == asio::error::not_connected || ec == asio::error::shut_down ||
         IsResetBeforeConnectCompleted(ec);
}

std::string closedMessage(const std::string& address, const std::error_code& ec) {
  // An orderly close needs no further words; a reset and the like name the system's error.
  if (ec == asio::error::eof) return kServerClosed + address;
  return kServerClosed + address + ": " + ErrorMessage(ec);
}

std::string connectFailedMessage(const std::string& address, const std::string& error) {
  return kConnectFailed + address + ": " + error;
}

// Connects to the first address of `host` that answers within the 5 s limit, which counts
// from before the name lookup. On failure returns the record's message. A connection that
// the server accepted and ended at once is made, and over: the value is how it ended.
std::expected<std::error_code, std::string> connect(Link& link, const std::string& host,
                                                    int64_t port, const std::string& address) {
  const auto deadline = ProbeClock::now() + kConnectLimit;
  auto endpoints = ResolveTCP(link.io, host, port);
  if (!endpoints) return std::unexpected(connectFailedMessage(address, endpoints.error()));
  Outcome out;
  asio::async_connect(link.socket, *endpoints, [&out](const std::error_code& ec, const tcp::endpoint&) {
    out.ec = ec;
    out.done = true;
  });
  bool timedOut = false;
  // Closing, not cancelling: a cancelled attempt would move on to the next address.
  runUntil(link, deadline, out, [&] {
    timedOut = true;
    std::error_code ignored;
    link.socket.close(ignored);
  });
  if (timedOut) {
    return std::unexpected(connectFailedMessage(address, ErrorMessage(asio::error::timed_out)));
  }
  if (streamEnded(out.ec)) return out.ec;
  if (out.ec) return std::unexpected(connectFailedMessage(address, ErrorMessage(out.ec)));
  return std::error_code();
}

Outcome writePacket(Link& link, const PacketBytes& packet, Duration timeout) {
  Outcome out;
  asio::async_write(link.socket, asio::buffer(packet),
                    [&out](const std::error_code& ec, size_t n) {
                      out = Outcome{true, ec, static_cast<int64_t>(n)};
                    });
  runUntil(link, DeadlineAfter(timeout), out, [&] {
    std::error_code ignored;
    link.socket.cancel(ignored);
  });
  return out;
}

// Reads `want` bytes (at least one packet's worth). The last PacketSize of them, the echo of
// the packet just written, land in the link's buffer; the ones before, echoes still owed
// from earlier packets, pass through it. Bytes that came before an error still count.
void readChunks(Link& link, int64_t want, Outcome& out) {
  const int64_t owedBefore = want - static_cast<int64_t>(PacketSize);
  int64_t offset = 0;
  int64_t chunk = 0;
  if (out.bytes < owedBefore) {
    chunk = std::min<int64_t>(owedBefore - out.bytes, PacketSize);
  } else {
    offset = out.bytes - owedBefore;
    chunk = want - out.bytes;
  }
  link.socket.async_read_some(
      asio::buffer(link.buffer.data() + offset, static_cast<size_t>(chunk)),
      [&link, want, &out](const std::error_code& ec, size_t n) {
        out.bytes += static_cast<int64_t>(n);
        if (ec || out.bytes == want) {
          out.ec = ec;
          out.done = true;
          return;
        }
        readChunks(link, want, out);
      });
}

Outcome readEcho(Link& link, int64_t want, Duration timeout) {
  Outcome out;
  readChunks(link, want, out);
  runUntil(link, DeadlineAfter(timeout), out, [&] {
    std::error_code ignored;
    link.socket.cancel(ignored);
  });
  return out;
}

}  // namespace

Stats RunTCP(std::stop_token stop, const std::string& host, int64_t port, int64_t count,
             int64_t rate, Duration timeout, const ProgressFunc& progress) {
  const Pacing pacing = NormalisePacing(count, rate);
  const std::string address = AddressText(host, port);

  Link link;
  std::expected<std::error_code, std::string> connected =
      std::unexpected(connectFailedMessage(address, ErrorMessage(asio::error::operation_aborted)));
  if (!stop.stop_requested()) connected = connect(link, host, port, address);
  if (!connected) return FailedSetup("TCP", pacing.count, connected.error());
  std::error_code ignored;
  link.socket.set_option(tcp::no_delay(true), ignored);

  std::vector<Duration> rtts;
  // Echo bytes the stream still owes: every byte written comes back, in order. Bytes of an
  // echo that missed its deadline are read before the next packet's echo, within that
  // packet's timeout, so no packet is ever timed by an earlier packet's echo.
  int64_t owed = 0;
  int64_t sent = 0;
  std::error_code ended = *connected;  // how the server ended the stream, once it has
  const PreciseSleeps precise;
  ProbeClock::time_point due = ProbeClock::now();
  for (int64_t seq = 1; !ended && seq <= pacing.count; ++seq) {
    if (stop.stop_requested()) break;
    const auto start = ProbeClock::now();
    ++sent;
    const PacketBytes packet = NewPingPacket(PacketTypeTCP, static_cast<uint32_t>(seq));
    const Outcome wrote = writePacket(link, packet, timeout);
    owed += wrote.bytes;
    if (wrote.ec) {
      if (progress) progress(seq, pacing.count, Duration(0), true);
      if (streamEnded(wrote.ec)) {
        ended = wrote.ec;
        break;
      }
      // A failed write waits a whole interval from here, whatever it took.
      due = ProbeClock::now() + pacing.interval;
      SleepUntil(due);
      continue;
    }
    const Outcome read = readEcho(link, owed, timeout);
    owed -= read.bytes;
    // The last 64 bytes owed are this packet's echo; only its own number and stamp count.
    if (owed == 0 && IsEchoOf(link.buffer, static_cast<uint32_t>(seq), ParsePacket(packet)->Timestamp)) {
      const Duration rtt = ProbeClock::now() - start;
      rtts.push_back(rtt);
      if (progress) progress(seq, pacing.count, rtt, false);
    } else if (progress) {
      progress(seq, pacing.count, Duration(0), true);
    }
    if (read.ec && streamEnded(read.ec)) {
      ended = read.ec;
      break;
    }
    due = NextDue(due, start, pacing.interval);
    SleepUntil(due);
  }
  if (!ended) return CalculateStats("TCP", sent, rtts);

  // Nothing more can come back: the packets not yet sent are lost at once, without waiting.
  for (int64_t seq = sent + 1; seq <= pacing.count && !stop.stop_requested(); ++seq) {
    ++sent;
    if (progress) progress(seq, pacing.count, Duration(0), true);
  }
  Stats stats = CalculateStats("TCP", sent, rtts);
  stats.VerdictMsg = closedMessage(address, ended);
  return stats;
}

}  // namespace lorvane
