#include "probes/tcp_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <asio.hpp>

#include "platform/error_text.h"
#include "testing/echo_peer.h"
#include "testing/progress_recorder.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kLoopbacks[] = {"127.0.0.1", "::1"};
constexpr const char* kTotalLoss =
    "100% потеря пакетов. Сервер недоступен или соединение разорвано.";

std::vector<Duration> receivedRTTs(const ProgressRecorder& progress) {
  std::vector<Duration> rtts;
  for (const auto& call : progress.calls) {
    if (!call.lost) rtts.push_back(call.rtt);
  }
  return rtts;
}

TEST(RunTCP, CountsEveryEchoOfAPromptPeerOnBothLoopbacks) {
  for (const char* host : kLoopbacks) {
    SCOPED_TRACE(host);
    EchoPeer peer(PeerTransport::TCP, host, {});
    ASSERT_NE(peer.Port(), 0);
    ProgressRecorder progress;
    const Stats stats = RunTCP({}, host, peer.Port(), 20, 1000, milliseconds(500), progress.Func());

    EXPECT_EQ(stats.Protocol, "TCP");
    EXPECT_EQ(stats.Sent, 20);
    EXPECT_EQ(stats.Received, 20);
    EXPECT_EQ(stats.Lost, 0);
    EXPECT_EQ(stats.OutOfOrder, 0);
    ASSERT_EQ(progress.calls.size(), 20u);
    for (int64_t i = 0; i < 20; ++i) {
      const ProgressCall& call = progress.calls[static_cast<size_t>(i)];
      EXPECT_EQ(call.seq, i + 1);
      EXPECT_EQ(call.total, 20);
      EXPECT_FALSE(call.lost);
      EXPECT_GT(call.rtt, Duration(0));
    }
    // The record is built from exactly the round trips the callback saw, in order.
    EXPECT_EQ(stats, CalculateStats("TCP", 20, receivedRTTs(progress)));
  }
}

TEST(RunTCP, NormalisesCountAndRate) {
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", {});
  ASSERT_NE(peer.Port(), 0);

  // Above 1e9 per second the interval is 0: a hundred packets go without sleeping.
  ProgressRecorder hundred;
  const Stats stats =
      RunTCP({}, "127.0.0.1", peer.Port(), -5, 1'000'000'001, milliseconds(500), hundred.Func());
  EXPECT_EQ(stats.Sent, 100);
  EXPECT_EQ(stats.Received, 100);
  ASSERT_EQ(hundred.calls.size(), 100u);
  EXPECT_EQ(hundred.calls.back().seq, 100);
  EXPECT_EQ(hundred.calls.back().total, 100);

  // Rate 0 means 10 per second; each packet's interval is sleept out, the last one's too.
  const auto start = Clock::now();
  EXPECT_EQ(RunTCP({}, "127.0.0.1", peer.Port(), 2, 0, milliseconds(500), {}).Received, 2);
  EXPECT_GE(Clock::now() - start, milliseconds(200));
}

TEST(RunTCP, RoundTripsCoverTheScriptedDelay) {
  const Duration delay = milliseconds(20);
  PeerScript script;
  for (uint32_t seq = 1; seq <= 5; ++seq) script.replies[seq] = Reply{delay, {EchoOf(seq)}};
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", script);
  ASSERT_NE(peer.Port(), 0);
  ProgressRecorder progress;
  const Stats stats = RunTCP({}, "127.0.0.1", peer.Port(), 5, 1000, milliseconds(500), progress.Func());

  ASSERT_EQ(stats.Received, 5);
  for (const auto& call : progress.calls) EXPECT_GE(call.rtt, delay) << "seq " << call.seq;
  EXPECT_LT(stats.MinRTT, delay + LoopbackSlack);
}

TEST(RunTCP, SilentPeerCostsTheTimeoutForEveryPacket) {
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", PeerScript::Silent());
  ASSERT_NE(peer.Port(), 0);
  ProgressRecorder progress;
  const auto start = Clock::now();
  const Stats stats = RunTCP({}, "127.0.0.1", peer.Port(), 3, 1000, milliseconds(60), progress.Func());

  EXPECT_GE(Clock::now() - start, 3 * milliseconds(60));
  EXPECT_EQ(stats.Sent, 3);
  EXPECT_EQ(stats.Received, 0);
  EXPECT_EQ(stats.LossPercent, 100.0);
  EXPECT_EQ(stats.VerdictMsg, kTotalLoss);
  EXPECT_EQ(progress.calls, (std::vector<ProgressCall>{{1, 3, Duration(0), true},
                                                       {2, 3, Duration(0), true},
                                                       {3, 3, Duration(0), true}}));
}

TEST(RunTCP, RefusedPortNamesTheAddressAndMakesNoCall) {
  for (const char* host : kLoopbacks) {
    SCOPED_TRACE(host);
    // A bound socket that never listens: connecting to its port is refused.
    asio::io_context io;
    asio::ip::tcp::socket holder(io);
    const asio::ip::tcp::endpoint any(asio::ip::make_address(host), 0);
    std::error_code ec;
    holder.open(any.protocol(), ec);
    holder.bind(any, ec);
    ASSERT_FALSE(ec) << ec.message();
    const uint16_t port = holder.local_endpoint().port();

    ProgressRecorder progress;
    const Stats stats = RunTCP({}, host, port, 4, 1000, milliseconds(200), progress.Func());
    EXPECT_FALSE(ErrorMessage(asio::error::connection_refused).empty());
    EXPECT_EQ(stats.VerdictMsg, "Не удалось подключиться к TCP " + std::string(host) + ":" +
                                    std::to_string(port) + ": " +
                                    ErrorMessage(asio::error::connection_refused));
    EXPECT_EQ(stats.Sent, 4);
    EXPECT_EQ(stats.Received, 0);
    EXPECT_EQ(stats.Lost, 4);
    EXPECT_EQ(stats.LossPercent, 100.0);
    EXPECT_EQ(stats.Verdict, "POOR");
    EXPECT_TRUE(progress.calls.empty());
  }
}

TEST(RunTCP, PortOutOfRangeFailsTheConnect) {
  const Stats stats = RunTCP({}, "127.0.0.1", 70000, 2, 1000, milliseconds(100), {});
  EXPECT_EQ(stats.VerdictMsg, "Не удалось подключиться к TCP 127.0.0.1:70000: invalid port");
  EXPECT_EQ(stats.Lost, 2);
}

// A script that gives every packet of a run the same kind of reply.
PeerScript everyReply(int64_t count, Echo (*make)(uint32_t seq)) {
  PeerScript script;
  for (uint32_t seq = 1; seq <= count; ++seq) script.replies[seq] = Reply{{}, {make(seq)}};
  return script;
}

// Hostile and broken servers. None of them may make the run wait a timeout for each packet
// (the bound below is far above the run's own length of count/rate plus one timeout, and far
// below count x timeout, so that a loaded machine cannot fail it); every count adds up, and
// no round trip is negative or longer than the run.
TEST(RunTCP, HostileServersNeitherStretchTheRunNorPassForEchoes) {
  constexpr int64_t kCount = 10;
  constexpr int64_t kRate = 100;
  const Duration timeout = std::chrono::seconds(3);
  PeerScript closingMidPacket = PeerScript::Replying({{3, Reply{{}, {Shortened(EchoOf(3), 30)}}}});
  closingMidPacket.closeAfter = 3;
  struct Case {
    const char* name;
    PeerScript script;
    int64_t received;
    bool closed;  // the record says that the server closed the connection
  };
  const Case cases[] = {
      {"closing after two echoes", PeerScript::ClosingAfter(2), 2, true},
      {"closing in the middle of an echo", closingMidPacket, 2, true},
      {"resetting every connection at once", PeerScript::ResettingOnAccept(), 0, true},
      {"junk instead of echoes", everyReply(kCount, [](uint32_t seq) { return Garbled(EchoOf(seq)); }),
       0, false},
      {"junk without end", PeerScript::StreamingJunk(), 0, false},
      {"time stamps set back",
       everyReply(kCount, [](uint32_t seq) { return Restamped(EchoOf(seq), -std::chrono::seconds(1)); }),
       0, false},
      {"time stamps set forward by one",
       everyReply(kCount, [](uint32_t seq) { return Restamped(EchoOf(seq), Duration(1)); }), 0,
       false},
      {"foreign sequence numbers",
       everyReply(kCount, [](uint32_t seq) { return EchoOf(seq, seq + 1000); }), 0, false},
      {"the first packet's echo every time", everyReply(kCount, [](uint32_t) { return EchoOf(1); }),
       1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoPeer peer(PeerTransport::TCP, "127.0.0.1", c.script);
    ASSERT_NE(peer.Port(), 0);
    ProgressRecorder progress;
    const auto start = Clock::now();
    const Stats stats = RunTCP({}, "127.0.0.1", peer.Port(), kCount, kRate, timeout, progress.Func());
    const Duration elapsed = Clock::now() - start;

    EXPECT_LT(elapsed, kCount * timeout / 3);
    EXPECT_EQ(stats.Sent, kCount);
    EXPECT_EQ(stats.Received, c.received);
    EXPECT_EQ(stats.Lost, kCount - c.received);
    const std::string closed = "Сервер закрыл TCP соединение 127.0.0.1:" + std::to_string(peer.Port());
    // An orderly close adds nothing to the address; a reset adds the system's message.
    const bool saysClosed =
        stats.VerdictMsg == closed ||
        (stats.VerdictMsg.starts_with(closed + ": ") && stats.VerdictMsg.size() > closed.size() + 2);
    EXPECT_EQ(saysClosed, c.closed) << stats.VerdictMsg;
    if (!c.closed && c.received == 0) {
      EXPECT_EQ(stats.VerdictMsg, kTotalLoss);
    }
    ASSERT_EQ(progress.calls.size(), static_cast<size_t>(kCount));
    int64_t echoes = 0;
    for (int64_t i = 0; i < kCount; ++i) {
      const ProgressCall& call = progress.calls[static_cast<size_t>(i)];
      EXPECT_EQ(call.seq, i + 1);
      if (call.lost) {
        EXPECT_EQ(call.rtt, Duration(0)) << "seq " << call.seq;
      } else {
        ++echoes;
        EXPECT_GT(call.rtt, Duration(0)) << "seq " << call.seq;
        EXPECT_LT(call.rtt, elapsed) << "seq " << call.seq;
      }
    }
    EXPECT_EQ(echoes, c.received);
    EXPECT_EQ(stats, [&] {
      Stats expected = CalculateStats("TCP", kCount, receivedRTTs(progress));
      expected.VerdictMsg = stats.VerdictMsg;
      return expected;
    }());
  }
}

// The echo of packet 2 comes after its deadline. Its bytes are still read, before those of
// packet 3, so packet 3 carries the wait and every later packet is timed by its own echo:
// packet 4's scripted delay shows in packet 4, not in packet 5. Every time lies 250 ms from
// the deadline it must meet or miss, so that a busy machine can't change an outcome.
TEST(RunTCP, LateEchoIsNeverTakenForALaterPacketsEcho) {
  const Duration timeout = milliseconds(500);
  const Duration ownDelay = milliseconds(250);
  PeerScript script;
  script.replies[2] = Reply{milliseconds(750), {EchoOf(2)}};
  script.replies[4] = Reply{ownDelay, {EchoOf(4)}};
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", script);
  ASSERT_NE(peer.Port(), 0);
  ProgressRecorder progress;
  const Stats stats = RunTCP({}, "127.0.0.1", peer.Port(), 5, 1000, timeout, progress.Func());

  EXPECT_EQ(stats.Received, 4);
  EXPECT_EQ(stats.Lost, 1);
  ASSERT_EQ(progress.calls.size(), 5u);
  EXPECT_EQ(progress.calls[1], (ProgressCall{2, 5, Duration(0), true}));
  EXPECT_FALSE(progress.calls[2].lost);
  EXPECT_LT(progress.calls[2].rtt, timeout);
  EXPECT_GE(progress.calls[3].rtt, ownDelay);
  EXPECT_LT(progress.calls[4].rtt, ownDelay);
  EXPECT_LT(progress.calls[0].rtt, ownDelay);
}

// An echo so late that it also misses the next packet's deadline costs that packet too;
// the one after it reads both owed echoes and its own. Packet 2 is sent at 0 and lost at
// 400 ms; packet 3 waits until 800 ms and misses the owed echo, which comes at 1000 ms,
// 200 ms from packet 3's deadline and from packet 4's.
TEST(RunTCP, OwedBytesAreReadWithinTheNextPacketsTimeout) {
  const Duration timeout = milliseconds(400);
  PeerScript script;
  script.replies[2] = Reply{milliseconds(1000), {EchoOf(2)}};
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", script);
  ASSERT_NE(peer.Port(), 0);
  ProgressRecorder progress;
  const Stats stats = RunTCP({}, "127.0.0.1", peer.Port(), 5, 1000, timeout, progress.Func());

  EXPECT_EQ(stats.Received, 3);
  ASSERT_EQ(progress.calls.size(), 5u);
  std::vector<bool> lost;
  for (const auto& call : progress.calls) lost.push_back(call.lost);
  EXPECT_EQ(lost, (std::vector<bool>{false, true, true, false, false}));
}

TEST(RunTCP, StopRequestEndsTheProbeAtTheNextPacket) {
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", {});
  ASSERT_NE(peer.Port(), 0);
  std::stop_source source;
  ProgressRecorder progress;
  auto record = progress.Func();
  const Stats stats = RunTCP(source.get_token(), "127.0.0.1", peer.Port(), 10, 1000,
                             milliseconds(200), [&](int64_t seq, int64_t total, Duration rtt, bool lost) {
                               record(seq, total, rtt, lost);
                               if (seq == 3) source.request_stop();
                             });
  EXPECT_EQ(progress.calls.size(), 3u);
  EXPECT_EQ(stats.Sent, 3);
  EXPECT_EQ(stats.Received, 3);

  ProgressRecorder none;
  const Stats stopped = RunTCP(source.get_token(), "127.0.0.1", peer.Port(), 10, 1000,
                               milliseconds(200), none.Func());
  EXPECT_EQ(stopped.VerdictMsg, "Не удалось подключиться к TCP 127.0.0.1:" +
                                    std::to_string(peer.Port()) + ": " +
                                    ErrorMessage(asio::error::operation_aborted));
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace lorvane
