#include "bench/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "protocol/packet.h"
#include "testing/echo_peer.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;

// A relay running on a thread of its own until Stop().
struct RunningRelay {
  RelayPtr relay;
  RelayTruth truth;
  std::thread thread;

  explicit RunningRelay(RelayPtr r) : relay(std::move(r)), thread([this] { truth = RunRelay(*relay); }) {}
  ~RunningRelay() { Stop(); }
  RunningRelay(const RunningRelay&) = delete;
  RunningRelay& operator=(const RunningRelay&) = delete;
  const RelayTruth& Stop() {
    if (thread.joinable()) {
      StopRelay(*relay);
      thread.join();
    }
    return truth;
  }
};

// A socket connected to 127.0.0.1:port; closed when the test ends.
struct Socket {
  int fd = -1;
  Socket(int type, uint16_t port) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Waits up to `limit` for something to read; a bound for a broken run, not a timing check.
  bool Readable(milliseconds limit) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(limit.count())) == 1;
  }
};

constexpr milliseconds GiveUpAfter(30'000);

TEST(OpenRelay, StaysOnLoopback) {
  const char* refused[] = {"10.0.0.1", "192.168.1.1", "8.8.8.8", "::1", "localhost"};
  for (const char* address : refused) {
    EXPECT_FALSE(OpenRelay({.ListenAddress = address, .ServerUDPPort = 9}).has_value()) << address;
    EXPECT_FALSE(OpenRelay({.ServerAddress = address, .ServerUDPPort = 9}).has_value()) << address;
  }
  EXPECT_TRUE(OpenRelay({.ListenAddress = "127.0.0.1", .ServerAddress = "127.0.0.1",
                         .ServerUDPPort = 9}).has_value());
}

TEST(Relay, RecordsWhatItDidToEveryDatagramAsTheClientSawIt) {
  EchoPeer peer(PeerTransport::UDP, "127.0.0.1", PeerScript{});
  ASSERT_NE(peer.Port(), 0);
  const ImpairmentSettings impairment{.Delay = milliseconds(1),
                                      .Jitter = milliseconds(1),
                                      .LossPercent = 10,
                                      .ReorderPercent = 10,
                                      .ReorderHold = milliseconds(20),
                                      .RandomStart = 42};
  auto opened = OpenRelay({.ServerUDPPort = peer.Port(), .Impairment = impairment});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const uint16_t port = RelayUDPPort(**opened);
  RunningRelay relay(std::move(*opened));
  Socket client(SOCK_DGRAM, port);
  ASSERT_GE(client.fd, 0);

  constexpr uint32_t count = 200;
  size_t expected = 0;
  for (uint64_t i = 0; i < count; ++i) expected += !PlanDatagram(impairment, i).Dropped;
  // A datagram of another length (a tool's handshake) passes outside the schedule.
  const std::array<uint8_t, 10> handshake{};
  send(client.fd, handshake.data(), handshake.size(), 0);
  for (uint32_t seq = 1; seq <= count; ++seq) {
    const PacketBytes packet = NewPingPacket(PacketTypeUDP, seq);
    ASSERT_EQ(send(client.fd, packet.data(), packet.size(), 0), 64);
    if (seq % 20 == 0) std::this_thread::sleep_for(milliseconds(1));
  }
  std::vector<uint64_t> seen;  // indexes (Seq - 1) in the order their answers came
  while (seen.size() < expected && client.Readable(GiveUpAfter)) {
    std::array<uint8_t, 1500> buffer{};
    const ssize_t n = recv(client.fd, buffer.data(), buffer.size(), 0);
    const auto packet = ParsePacket(std::span(buffer.data(), static_cast<size_t>(std::max<ssize_t>(n, 0))));
    if (packet) seen.push_back(packet->Seq - 1);
  }
  const RelayTruth& truth = relay.Stop();

  ASSERT_EQ(truth.Datagrams.size(), count);
  EXPECT_EQ(truth.PassedThrough, 1u);
  EXPECT_EQ(truth.UnmatchedAnswers, 0u);
  std::vector<std::pair<int64_t, uint64_t>> answered;  // rank, index
  for (const DatagramTruth& d : truth.Datagrams) {
    const DatagramPlan plan = PlanDatagram(impairment, d.Index);
    EXPECT_EQ(d.Plan.Dropped, plan.Dropped) << d.Index;
    EXPECT_EQ(d.Plan.Delay, plan.Delay) << d.Index;
    EXPECT_EQ(d.Forwarded == 0, plan.Dropped) << d.Index;
    EXPECT_EQ(d.Answered == 0, plan.Dropped) << d.Index;
    if (plan.Dropped) continue;
    EXPECT_GE(d.Forwarded - d.Arrived, plan.Delay.count()) << d.Index;
    EXPECT_GE(d.Answered, d.Forwarded) << d.Index;
    answered.emplace_back(d.AnswerRank, d.Index);
  }
  std::sort(answered.begin(), answered.end());
  std::vector<uint64_t> truthOrder;
  for (const auto& a : answered) truthOrder.push_back(a.second);
  EXPECT_EQ(seen, truthOrder);
  const TruthSummary summary = SummariseDatagrams(truth.Datagrams);
  EXPECT_EQ(summary.RoundTrips.Received, static_cast<int64_t>(expected));
  EXPECT_EQ(summary.RoundTrips.OutOfOrder, CountOutOfOrder(seen));
  EXPECT_GT(summary.RoundTrips.OutOfOrder, 0);  // the held-back ones fell behind
}

TEST(Relay, DelaysTCPChunksInTheirOrderAndTimesTheirEchoes) {
  EchoPeer peer(PeerTransport::TCP, "127.0.0.1", PeerScript{});
  ASSERT_NE(peer.Port(), 0);
  const ImpairmentSettings impairment{.TCPDelay = milliseconds(2), .TCPJitter = milliseconds(2),
                                      .RandomStart = 5};
  auto opened = OpenRelay({.ServerTCPPort = peer.Port(), .Impairment = impairment});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const uint16_t port = RelayTCPPort(**opened);
  RunningRelay relay(std::move(*opened));

  constexpr uint32_t count = 20;
  {
    Socket client(SOCK_STREAM, port);
    ASSERT_GE(client.fd, 0);
    const int one = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (uint32_t seq = 1; seq <= count; ++seq) {
      const PacketBytes packet = NewPingPacket(PacketTypeTCP, seq);
      ASSERT_EQ(send(client.fd, packet.data(), packet.size(), 0), 64);
      size_t got = 0;
      std::array<uint8_t, 64> echo{};
      while (got < echo.size() && client.Readable(GiveUpAfter)) {
        const ssize_t n = recv(client.fd, echo.data() + got, echo.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ASSERT_EQ(got, 64u) << seq;
      EXPECT_EQ(ParsePacket(echo)->Seq, seq);
    }
  }
  const RelayTruth& truth = relay.Stop();

  ASSERT_EQ(truth.Chunks.size(), count);
  int64_t lastForwarded = 0;
  for (const ChunkTruth& c : truth.Chunks) {
    EXPECT_EQ(c.Connection, 0u);
    EXPECT_EQ(c.Bytes, 64);
    EXPECT_EQ(c.Planned, PlanTCPChunk(impairment, c.Index)) << c.Index;
    EXPECT_GE(c.Forwarded - c.Arrived, c.Planned.count()) << c.Index;
    EXPECT_GE(c.Forwarded, lastForwarded) << c.Index;
    EXPECT_GE(c.Answered, c.Forwarded) << c.Index;
    lastForwarded = c.Forwarded;
  }
  EXPECT_EQ(SummariseChunks(truth.Chunks).RoundTrips.Received, count);
}

}  // namespace
}  // namespace lorvane
