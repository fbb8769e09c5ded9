#include "probes/udp_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <asio.hpp>

#include "testing/allocation_count.h"
#include "testing/echo_peer.h"
#include "testing/progress_recorder.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int64_t kRate = 200;  // 5 ms between packets
// The scripted peer answers one packet after another, so scripted delays add up; under Wine
// on a busy machine a datagram can take a few milliseconds more. The final wait ends as soon
// as every echo is in, so only runs with lost packets pay for the length.
constexpr Duration kTimeout = std::chrono::seconds(1);

// A reply that sends the echoes of the listed packets at once, in that order.
Reply sends(std::initializer_list<uint32_t> seqs) {
  Reply reply;
  for (uint32_t seq : seqs) reply.echoes.push_back(EchoOf(seq));
  return reply;
}

Stats runAgainst(const PeerScript& script, int64_t count, ProgressRecorder* progress = nullptr,
                 const char* host = "127.0.0.1") {
  EchoPeer peer(PeerTransport::UDP, host, script);
  EXPECT_NE(peer.Port(), 0);
  return RunUDP({}, host, peer.Port(), count, kRate, kTimeout,
                progress != nullptr ? progress->Func() : ProgressFunc());
}

TEST(RunUDP, CountsReorderedDuplicatedDroppedAndForeignEchoes) {
  struct Case {
    const char* name;
    int64_t count;
    std::map<uint32_t, Reply> replies;
    int64_t received;
    int64_t outOfOrder;
  };
  const Case cases[] = {
      {"in order", 4, {}, 4, 0},
      {"order 1 3 2 4", 4, {{2, sends({})}, {3, sends({3, 2})}}, 4, 1},
      {"order 3 2 1", 3, {{1, sends({})}, {2, sends({})}, {3, sends({3, 2, 1})}}, 3, 2},
      {"5 first, then 1 to 4",
       5,
       {{1, sends({})}, {2, sends({})}, {3, sends({})}, {4, sends({})}, {5, sends({5, 1, 2, 3, 4})}},
       5,
       4},
      {"second echo of the highest", 3, {{2, sends({2, 2})}}, 3, 0},
      {"second echo of an older packet", 3, {{3, sends({1, 3})}}, 3, 1},
      {"2 dropped", 4, {{2, sends({})}}, 3, 0},
      // Numbers of packets never sent are not our echoes: they change nothing.
      {"Seq 0 before any echo", 2, {{1, Reply{{}, {EchoOf(1, 0), EchoOf(1)}}}}, 2, 0},
      {"Seq 0 after an echo", 2, {{1, Reply{{}, {EchoOf(1), EchoOf(1, 0)}}}}, 2, 0},
      {"Seq above count first", 3, {{1, Reply{{}, {EchoOf(1, 100), EchoOf(1)}}}}, 3, 0},
      {"Seq of a packet not yet sent", 3, {{1, Reply{{}, {EchoOf(1, 3), EchoOf(1)}}}}, 3, 0},
      {"short and wrong-magic datagrams",
       2,
       {{1, Reply{{},
                  {Shortened(EchoOf(1, 9), 63), WithWrongMagic(EchoOf(1, 9)),
                   EchoOf(1)}}}},
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stats stats = runAgainst(PeerScript::Replying(c.replies), c.count);
    EXPECT_EQ(stats.Protocol, "UDP");
    EXPECT_EQ(stats.Sent, c.count);
    EXPECT_EQ(stats.Received, c.received);
    EXPECT_EQ(stats.Lost, c.count - c.received);
    EXPECT_EQ(stats.OutOfOrder, c.outOfOrder);
  }
}

TEST(RunUDP, WorksOnTheIPv6Loopback) {
  const Stats stats = runAgainst({}, 5, nullptr, "::1");
  EXPECT_EQ(stats.Received, 5);
  EXPECT_EQ(stats.OutOfOrder, 0);
}

TEST(RunUDP, RoundTripsCoverTheScriptedDelay) {
  const Duration delay = milliseconds(20);
  PeerScript script;
  for (uint32_t seq = 1; seq <= 6; ++seq) script.replies[seq] = Reply{delay, {EchoOf(seq)}};
  const Stats stats = runAgainst(script, 6);

  ASSERT_EQ(stats.Received, 6);
  EXPECT_GE(stats.MinRTT, delay);
  EXPECT_LT(stats.MinRTT, delay + LoopbackSlack);
}

TEST(RunUDP, LaterEchoReplacesTheStoredRoundTrip) {
  // Packet 1 is echoed at once and again 150 ms later, just before packet 2's echo; the
  // later copy's round trip stands.
  PeerScript script;
  script.replies[2] = Reply{milliseconds(150), {EchoOf(1), EchoOf(2)}};
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", script);
  const Stats stats = RunUDP({}, "127.0.0.1", peer.Port(), 2, kRate, std::chrono::seconds(5), {});

  EXPECT_EQ(stats.Received, 2);
  EXPECT_EQ(stats.OutOfOrder, 0);
  EXPECT_GE(stats.MaxRTT, milliseconds(150));
  EXPECT_GE(stats.MinRTT, milliseconds(140));
}

// Hostile and broken peers. None may make the run wait more than its packets' pacing and one
// timeout (the bound below is far above that and far below a timeout for each packet, so
// that a loaded machine cannot fail it); every count adds up; no round trip is negative or
// longer than the run; an echo whose number or stamp differs from what was sent is not ours.
TEST(RunUDP, HostilePeersNeitherStretchTheRunNorPassForEchoes) {
  constexpr int64_t kCount = 20;
  const Duration timeout = std::chrono::seconds(1);
  auto everyReply = [](auto make) {
    PeerScript script;
    for (uint32_t seq = 1; seq <= kCount; ++seq) script.replies[seq] = Reply{{}, make(seq)};
    return script;
  };
  struct Case {
    const char* name;
    PeerScript script;
    int64_t received;
    // A flood with every echo fills the system's receive buffer (about 200 KB without
    // privileges) when the client is held up on a busy machine, and under Wine each
    // datagram costs the best part of a millisecond to read: 31 datagrams 200 ms apart
    // leave time to spare.
    int64_t rate = kRate;
  };
  const Case cases[] = {
      {"junk instead of echoes",
       everyReply([](uint32_t seq) { return std::vector{Garbled(EchoOf(seq))}; }), 0},
      {"time stamps set back a second",
       everyReply([](uint32_t seq) {
         return std::vector{Restamped(EchoOf(seq), -std::chrono::seconds(1))};
       }),
       0},
      {"time stamps an hour ahead",
       everyReply([](uint32_t seq) {
         return std::vector{Restamped(EchoOf(seq), std::chrono::hours(1))};
       }),
       0},
      {"time stamps one nanosecond ahead",
       everyReply([](uint32_t seq) { return std::vector{Restamped(EchoOf(seq), Duration(1))}; }), 0},
      {"foreign sequence numbers",
       everyReply([](uint32_t seq) { return std::vector{EchoOf(seq, seq + 1000)}; }), 0},
      {"the number of the packet before",
       everyReply([](uint32_t seq) { return std::vector{EchoOf(seq, seq - 1)}; }), 0},
      {"an oversized junk datagram before each echo",
       everyReply([](uint32_t seq) {
         return std::vector{Enlarged(Garbled(EchoOf(seq)), MaxEchoSize), EchoOf(seq)};
       }),
       kCount},
      {"a flood of junk with each echo",
       everyReply([](uint32_t seq) {
         std::vector<Echo> flood(30, Garbled(EchoOf(seq)));
         flood.push_back(EchoOf(seq));
         return flood;
       }),
       kCount, 5},
      {"every echo twice",
       everyReply([](uint32_t seq) { return std::vector{EchoOf(seq), EchoOf(seq)}; }), kCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoPeer peer(PeerTransport::UDP, "127.0.0.1", c.script);
    ASSERT_NE(peer.Port(), 0);
    const auto start = Clock::now();
    const Stats stats = RunUDP({}, "127.0.0.1", peer.Port(), kCount, c.rate, timeout, {});
    const Duration elapsed = Clock::now() - start;

    EXPECT_LT(elapsed, kCount * timeout / 2);
    EXPECT_EQ(stats.Sent, kCount);
    EXPECT_EQ(stats.Received, c.received);
    EXPECT_EQ(stats.Lost, kCount - c.received);
    EXPECT_EQ(stats.OutOfOrder, 0);
    EXPECT_FALSE(stats.PortRefused);
    EXPECT_GE(stats.MinRTT, Duration(0));
    EXPECT_LT(stats.MaxRTT, elapsed);
    if (c.received == 0) {
      EXPECT_EQ(stats.MaxRTT, Duration(0));
    }
  }
}

TEST(RunUDP, LateEchoCountsUntilTheFinalWaitEnds) {
  // Within the call: 150 ms late, after packet 2's echo, with a 600 ms final wait.
  PeerScript late;
  late.replies[1] = Reply{milliseconds(150), {EchoOf(1)}};
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", late);
  const Stats within = RunUDP({}, "127.0.0.1", peer.Port(), 2, kRate, milliseconds(600), {});
  EXPECT_EQ(within.Received, 2);
  EXPECT_EQ(within.OutOfOrder, 1);
  EXPECT_GE(within.MaxRTT, milliseconds(150));

  // After it: the echo comes 300 ms late, the call ends after 50 ms.
  PeerScript tooLate;
  tooLate.replies[1] = Reply{milliseconds(300), {EchoOf(1)}};
  EchoPeer slow(PeerTransport::UDP, "127.0.0.1", tooLate);
  const Stats after = RunUDP({}, "127.0.0.1", slow.Port(), 1, kRate, milliseconds(50), {});
  EXPECT_EQ(after.Received, 0);
  EXPECT_EQ(after.Lost, 1);
}

TEST(RunUDP, SilentPeerLosesEverythingAndReportsNoSendFailure) {
  ProgressRecorder progress;
  const auto start = Clock::now();
  const Stats stats = runAgainst(PeerScript::Silent(), 3, &progress);
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(stats.Received, 0);
  EXPECT_EQ(stats.OutOfOrder, 0);
  EXPECT_EQ(stats.LossPercent, 100.0);
  EXPECT_EQ(stats.VerdictMsg, "100% потеря пакетов. Сервер недоступен или соединение разорвано.");
  EXPECT_EQ(progress.calls, (std::vector<ProgressCall>{{1, 3, Duration(0), false},
                                                       {2, 3, Duration(0), false},
                                                       {3, 3, Duration(0), false}}));
  // Three intervals and the final wait; the receiver is stopped at once, not after its
  // 500 ms read runs out.
  EXPECT_GE(elapsed, 3 * milliseconds(5) + kTimeout);
  EXPECT_LT(elapsed, 3 * milliseconds(5) + kTimeout + milliseconds(400));
}

TEST(RunUDP, ProgressCarriesTheLatestRoundTrip) {
  // Echoes come 100 ms after their packet and packets 500 ms apart: at each call the echo
  // of the packet before is back, and that of the packet just sent is not.
  const Duration delay = milliseconds(100);
  PeerScript script;
  for (uint32_t seq = 1; seq <= 3; ++seq) script.replies[seq] = Reply{delay, {EchoOf(seq)}};
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", script);
  ProgressRecorder progress;
  const Stats stats =
      RunUDP({}, "127.0.0.1", peer.Port(), 3, 2, std::chrono::seconds(1), progress.Func());

  ASSERT_EQ(progress.calls.size(), 3u);
  EXPECT_EQ(progress.calls[0], (ProgressCall{1, 3, Duration(0), false}));
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(progress.calls[i].seq, static_cast<int64_t>(i) + 1);
    EXPECT_GE(progress.calls[i].rtt, delay);
    EXPECT_LE(progress.calls[i].rtt, stats.MaxRTT);
    EXPECT_FALSE(progress.calls[i].lost);
  }
}

// Foreign sequence numbers are not our echoes: they change no count and are never kept, so
// the probe allocates no more for three hundred of them than for one. (Three hundred fit the
// socket's buffer, and the 200 ms between packets leave time to send and drain them even
// under Wine, where each datagram costs the best part of a millisecond.)
TEST(RunUDP, FloodOfForeignSequenceNumbersChangesNothingAndIsNeverKept) {
  static constexpr int64_t kCount = 3;
  auto allocationsWith = [](uint32_t foreign) {
    Reply reply = sends({1});
    for (uint32_t i = 0; i < foreign; ++i) {
      reply.echoes.push_back(EchoOf(1, static_cast<uint32_t>(kCount + 1 + i)));
    }
    EchoPeer peer(PeerTransport::UDP, "127.0.0.1", PeerScript::Replying({{1, reply}}));
    const int64_t before = AllocationCount();
    // The echoes of packets 2 and 3 wait behind the flood, which a busy machine can stretch
    // well past a short timeout; the wait ends as soon as they are in.
    const Stats stats =
        RunUDP({}, "127.0.0.1", peer.Port(), kCount, 5, std::chrono::seconds(5), {});
    const int64_t allocations = AllocationCount() - before;
    EXPECT_EQ(stats.Sent, kCount);
    EXPECT_EQ(stats.Received, kCount);
    EXPECT_EQ(stats.Lost, 0);
    EXPECT_EQ(stats.OutOfOrder, 0);
    return allocations;
  };
  const int64_t one = allocationsWith(1);
  const int64_t flood = allocationsWith(300);
  EXPECT_LT(flood, one + 100) << "one foreign echo: " << one << " allocations";
}

// The final wait is for echoes still missing: with all of them in, the call ends at once,
// long before a timeout of half a minute (or one of practically forever) has passed.
TEST(RunUDP, FinalWaitEndsWhenEveryEchoIsIn) {
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", {});
  ASSERT_NE(peer.Port(), 0);
  for (const Duration timeout : {Duration(std::chrono::seconds(30)), Duration::max()}) {
    const auto start = Clock::now();
    const Stats stats = RunUDP({}, "127.0.0.1", peer.Port(), 3, kRate, timeout, {});
    EXPECT_EQ(stats.Received, 3);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  }
}

// A port where nothing listens: the system's "port unreachable" reaches the probe as a
// socket error, and the record says so. A silent peer is not a refusal.
TEST(RunUDP, RefusedPortIsReportedAndSilenceIsNot) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    Stats refused;
    // A port that was free a moment ago. The system may hand it at once to a socket of a test
    // running beside this one (an echo peer answered all five probes once), so a run that
    // was not refused tries another port, three at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
      uint16_t port = 0;
      {
        asio::io_context io;
        asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::make_address(host), 0));
        port = probe.local_endpoint().port();
      }
      refused = RunUDP({}, host, port, 5, kRate, kTimeout, {});
      if (refused.PortRefused && refused.Received == 0) break;
    }
    EXPECT_EQ(refused.Received, 0);
    EXPECT_EQ(refused.Lost, 5);
    EXPECT_TRUE(refused.PortRefused);
  }
  const Stats silent = runAgainst(PeerScript::Silent(), 3);
  EXPECT_EQ(silent.Received, 0);
  EXPECT_FALSE(silent.PortRefused);
}

TEST(RunUDP, SetUpFailureNamesTheAddressAndMakesNoCall) {
  ProgressRecorder progress;
  const Stats stats = RunUDP({}, "127.0.0.1", 70000, 4, kRate, kTimeout, progress.Func());
  EXPECT_EQ(stats.VerdictMsg, "Не удалось разрешить UDP адрес 127.0.0.1:70000: invalid port");
  EXPECT_EQ(stats.Sent, 4);
  EXPECT_EQ(stats.Lost, 4);
  EXPECT_EQ(stats.OutOfOrder, 0);
  EXPECT_EQ(stats.Verdict, "POOR");
  EXPECT_TRUE(progress.calls.empty());
}

TEST(RunUDP, StopRequestEndsSendingAndSkipsTheFinalWait) {
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", {});
  std::stop_source source;
  int64_t calls = 0;
  const auto start = Clock::now();
  const Stats stats = RunUDP(source.get_token(), "127.0.0.1", peer.Port(), 10, 20,
                             std::chrono::seconds(5), [&](int64_t seq, int64_t, Duration, bool) {
                               ++calls;
                               if (seq == 2) source.request_stop();
                             });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stats.Sent, 2);
  EXPECT_EQ(stats.Lost, stats.Sent - stats.Received);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace lorvane
