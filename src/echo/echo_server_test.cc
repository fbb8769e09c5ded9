#include "echo/echo_server.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/echo_stamp.h"
#include "protocol/packet.h"
#include "testing/running_echo_server.h"

namespace lorvane {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Polls until `done` holds; generous, since the suite also runs under sanitizers and Wine.
bool waitFor(const std::function<bool()>& done, std::chrono::nanoseconds limit = seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

std::vector<uint8_t> probe(uint32_t seq, size_t size = PacketSize) {
  const PacketBytes p = NewPingPacket(PacketTypeUDP, seq);
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = i < 20 ? p[i] : static_cast<uint8_t>(i * 7);
  return data;
}

uint32_t seqOf(const std::vector<uint8_t>& datagram) { return ParsePacket(datagram)->Seq; }

// Test-side sockets run on their own io_context so that reads can time out.
struct Client {
  asio::io_context io;

  udp::socket UDPFrom(const std::string& address, uint16_t port = 0) {
    const udp::endpoint local(asio::ip::make_address(address), port);
    udp::socket s(io, local.protocol());
    s.bind(local);
    return s;
  }

  tcp::socket Connect(const tcp::endpoint& server, const std::string& from = "") {
    tcp::socket s(io, server.protocol());
    if (!from.empty()) s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    s.connect(server);
    return s;
  }

  // The next datagram, or nothing within `limit`.
  std::optional<std::vector<uint8_t>> Receive(udp::socket& s, std::chrono::nanoseconds limit) {
    std::vector<uint8_t> buffer(2048);
    std::optional<std::vector<uint8_t>> got;
    s.async_receive(asio::buffer(buffer), [&](const std::error_code& ec, size_t n) {
      if (!ec) got.emplace(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    });
    finish(s, limit);
    return got;
  }

  // Reads exactly `size` bytes; an error (the server closed) or nothing within `limit`.
  std::pair<std::error_code, std::vector<uint8_t>> Read(tcp::socket& s, size_t size,
                                                        std::chrono::nanoseconds limit) {
    std::vector<uint8_t> buffer(size);
    std::error_code result = asio::error::timed_out;
    asio::async_read(s, asio::buffer(buffer), [&](const std::error_code& ec, size_t) {
      result = ec;
    });
    finish(s, limit);
    return {result, buffer};
  }

 private:
  template <typename Socket>
  void finish(Socket& s, std::chrono::nanoseconds limit) {
    io.restart();
    io.run_for(limit);
    if (!io.stopped()) {
      s.cancel();
      io.run();
    }
  }
};

std::vector<uint8_t> pattern(size_t size, uint8_t salt) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31 + salt);
  return data;
}

// Whether the connection still echoes: 64 bytes out, the same 64 back.
bool echoes(Client& client, tcp::socket& s) {
  const std::vector<uint8_t> sent = pattern(64, 9);
  std::error_code ec;
  asio::write(s, asio::buffer(sent), ec);
  const auto [read_ec, echoed] = client.Read(s, sent.size(), seconds(10));
  return !ec && !read_ec && echoed == sent;
}

TEST(EchoServer, EchoesTCPStreamsOverIPv4AndIPv6) {
  RunningServer server({});
  Client client;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(server.TCP(i).address().to_string());
    tcp::socket s = client.Connect(server.TCP(i));
    const std::vector<uint8_t> sent = pattern(64 * 50, static_cast<uint8_t>(i));
    asio::write(s, asio::buffer(sent));
    const auto [ec, echoed] = client.Read(s, sent.size(), seconds(10));
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(echoed, sent);
  }
  EXPECT_TRUE(waitFor([&] { return server.Counters().TCPBytesEchoed == 2 * 64 * 50; }));
  EXPECT_EQ(server.Counters().TCPAccepted, 2u);
}

TEST(EchoServer, AnswersUDPProbesWithTheSameBytesAndTheMark) {
  RunningServer server({});
  Client client;
  const std::pair<std::string, size_t> cases[] = {
      {"127.0.0.1", 64}, {"127.0.0.1", 1500}, {"::1", 64}, {"::1", 777}};
  uint32_t seq = 0;
  for (const auto& [address, size] : cases) {
    SCOPED_TRACE(address + ", " + std::to_string(size) + " bytes");
    udp::socket s = client.UDPFrom(address);
    const udp::endpoint target = server.UDP(address == "::1" ? 1 : 0);
    const std::vector<uint8_t> sent = probe(++seq, size);
    s.send_to(asio::buffer(sent), target);
    const auto answer = client.Receive(s, seconds(10));
    ASSERT_TRUE(answer.has_value());
    // The same bytes but the stamp (20 to 40) and the mark (60 to 63).
    std::vector<uint8_t> want = sent;
    std::copy(EchoMark.begin(), EchoMark.end(), want.begin() + EchoMarkOffset);
    std::copy(answer->begin() + 20, answer->begin() + 41, want.begin() + 20);
    EXPECT_EQ(*answer, want);
    const auto stamp = ReadEchoStamp(*answer);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->Window, 1u);  // each case is a flow of its own
    EXPECT_EQ(stamp->WindowBits, 64);
    EXPECT_GE(stamp->Received, ParsePacket(sent)->Timestamp - 1'000'000'000);  // same host
  }
  EXPECT_TRUE(waitFor([&] { return server.Counters().UDPEchoed == 4; }));
}

TEST(EchoServer, StampsEachAnswerWithWhatTheFlowHasDelivered) {
  RunningServer server({.ListenAddresses = {"127.0.0.1"}});
  Client client;
  udp::socket s = client.UDPFrom("127.0.0.1");
  // 3 never reaches the server; the answer to 4 says so, and says 1 and 2 did.
  const std::pair<uint32_t, uint64_t> cases[] = {{1, 0b1}, {2, 0b11}, {4, 0b1101}};
  for (const auto& [seq, window] : cases) {
    SCOPED_TRACE(seq);
    s.send_to(asio::buffer(probe(seq)), server.UDP());
    const auto answer = client.Receive(s, seconds(10));
    ASSERT_TRUE(answer.has_value());
    const auto stamp = ReadEchoStamp(*answer);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->Window, window);
    EXPECT_EQ(stamp->WindowBits, 64);
  }
}

TEST(EchoServer, DropsDatagramsThatAreNotProbesOrAreAnswers) {
  RunningServer server({});
  Client client;
  udp::socket s = client.UDPFrom("127.0.0.1");
  std::vector<uint8_t> wrong_magic = probe(1);
  wrong_magic[2] = 'x';
  std::vector<uint8_t> marked = probe(2);
  std::copy(EchoMark.begin(), EchoMark.end(), marked.begin() + EchoMarkOffset);
  // Datagrams longer than any probe come whole: a truncated receive on Windows completed
  // twice, counting one of them twice and losing the next.
  const std::vector<uint8_t> dropped[] = {probe(3, 63),    wrong_magic,     probe(4, 1501),
                                          probe(5, 9000),  probe(6, 65507), marked};
  for (const auto& d : dropped) s.send_to(asio::buffer(d), server.UDP());
  // Datagrams on one socket are handled in order: the first answer must be this one's.
  s.send_to(asio::buffer(probe(100)), server.UDP());

  const auto answer = client.Receive(s, seconds(10));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(seqOf(*answer), 100u);
  const EchoCounters c = server.Counters();
  EXPECT_EQ(c.UDPDroppedNotProbe, 5u);
  EXPECT_EQ(c.UDPDroppedMarked, 1u);
  EXPECT_TRUE(waitFor([&] { return server.Counters().UDPEchoed == 1; }));
}

// Several sockets send their probes, of different lengths and with junk between them, in
// bursts that the server takes in batches: every probe is answered once, to its own socket,
// with its own bytes and length.
TEST(EchoServer, AnswersEveryProbeOfBurstsFromSeveralSocketsWithItsOwnBytes) {
  RunningServer server({.UDPLimits = {.RatePerAddress = 1e9, .BurstPerAddress = 1e9,
                                      .Rate = 1e9, .Burst = 1e9}});
  Client client;
  constexpr uint32_t PerSocket = 40;
  const std::pair<std::string, size_t> sources[] = {{"127.0.0.1", 0}, {"127.0.0.1", 0}, {"::1", 1}};
  std::vector<udp::socket> sockets;
  std::vector<std::vector<std::vector<uint8_t>>> sent(std::size(sources));
  for (const auto& [address, target] : sources) sockets.push_back(client.UDPFrom(address));
  uint64_t junk = 0;
  for (uint32_t n = 0; n < PerSocket; ++n) {
    for (size_t i = 0; i < sockets.size(); ++i) {
      const uint32_t seq = static_cast<uint32_t>(i * 1000 + n);
      sent[i].push_back(probe(seq, 64 + (seq * 37) % 600));
      sockets[i].send_to(asio::buffer(sent[i].back()), server.UDP(sources[i].second));
      if (n % 8 == 0) {
        sockets[i].send_to(asio::buffer(pattern(100, 3)), server.UDP(sources[i].second));
        ++junk;
      }
    }
  }
  for (size_t i = 0; i < sockets.size(); ++i) {
    SCOPED_TRACE("socket " + std::to_string(i));
    for (uint32_t n = 0; n < PerSocket; ++n) {
      const auto answer = client.Receive(sockets[i], seconds(10));
      ASSERT_TRUE(answer.has_value());
      // The same bytes but the stamp (20 to 40) and the mark (60 to 63).
      std::vector<uint8_t> want = sent[i][n];
      std::copy(EchoMark.begin(), EchoMark.end(), want.begin() + EchoMarkOffset);
      std::copy(answer->begin() + 20, answer->begin() + 41, want.begin() + 20);
      EXPECT_EQ(*answer, want);
      EXPECT_TRUE(ReadEchoStamp(*answer).has_value());
    }
  }
  EXPECT_TRUE(waitFor([&] { return server.Counters().UDPEchoed == 3 * PerSocket; }));
  EXPECT_EQ(server.Counters().UDPDroppedNotProbe, junk);
}

TEST(EchoServer, NeverAnswersAPrivilegedSourcePort) {
  RunningServer server({});
  Client client;
  std::optional<udp::socket> low;
  for (uint16_t port : {1000, 1001, 1002, 1013}) {
    try {
      low.emplace(client.UDPFrom("127.0.0.1", port));
      break;
    } catch (const std::system_error&) {
    }
  }
  if (!low) GTEST_SKIP() << "binding a port below 1024 needs privileges";
  udp::socket normal = client.UDPFrom("127.0.0.1");
  low->send_to(asio::buffer(probe(1)), server.UDP());
  normal.send_to(asio::buffer(probe(2)), server.UDP());

  ASSERT_TRUE(client.Receive(normal, seconds(10)).has_value());
  EXPECT_EQ(server.Counters().UDPDroppedLowPort, 1u);
  EXPECT_FALSE(client.Receive(*low, milliseconds(100)).has_value());
}

// Distinct sources are 127.0.0.1 and ::1 here: under Wine a UDP socket bound to another
// loopback address such as 127.0.0.2 still sends from 127.0.0.1.
TEST(EchoServer, RateLimitsEachSourceAndTheTotal) {
  struct Case {
    const char* name;
    RateLimits limits;
    std::vector<std::string> sources;  // one probe from each, in turn
    uint64_t answered;
  };
  const Case cases[] = {
      {"per source", {.RatePerAddress = 6.4, .BurstPerAddress = 3 * 64},
       {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "::1"}, 4},
      {"in total",
       {.RatePerAddress = 64000, .BurstPerAddress = 64000, .Rate = 6.4, .Burst = 2 * 64},
       {"127.0.0.1", "::1", "127.0.0.1", "::1", "127.0.0.1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer server({.UDPLimits = c.limits});
    Client client;
    for (const std::string& source : c.sources) {
      udp::socket s = client.UDPFrom(source);
      s.send_to(asio::buffer(probe(1)), server.UDP(source == "::1" ? 1 : 0));
    }
    const uint64_t all = c.sources.size();
    ASSERT_TRUE(waitFor([&] {
      const EchoCounters n = server.Counters();
      return n.UDPEchoed + n.UDPDroppedAddressRate + n.UDPDroppedGlobalRate == all;
    }));
    const EchoCounters n = server.Counters();
    EXPECT_EQ(n.UDPEchoed, c.answered);
    EXPECT_EQ(n.UDPDroppedAddressRate + n.UDPDroppedGlobalRate, all - c.answered);
  }
}

TEST(EchoServer, AWellBehavedClientIsAnsweredWhileAnotherAddressFloods) {
  RunningServer server({.UDPLimits = {.RatePerAddress = 200 * 64, .BurstPerAddress = 20 * 64,
                                      .Rate = 2000 * 64, .Burst = 200 * 64}});
  std::atomic<bool> stop{false};
  std::thread flood([&, target = server.UDP(0)] {
    Client flooder;
    udp::socket s = flooder.UDPFrom("127.0.0.1");
    const std::vector<uint8_t> junk = pattern(64, 1);
    for (uint32_t i = 0; !stop; ++i) {
      s.send_to(asio::buffer(junk), target);
      s.send_to(asio::buffer(probe(i)), target);
      if (i % 10 == 0) std::this_thread::sleep_for(milliseconds(2));  // ~10,000 per second
    }
  });

  Client client;
  udp::socket s = client.UDPFrom("::1");
  int answered = 0;
  constexpr int Count = 50;
  for (uint32_t seq = 1; seq <= Count; ++seq) {
    s.send_to(asio::buffer(probe(seq)), server.UDP(1));
    if (auto answer = client.Receive(s, seconds(2)); answer && seqOf(*answer) == seq) ++answered;
    std::this_thread::sleep_for(milliseconds(10));
  }
  stop = true;
  flood.join();

  EXPECT_EQ(answered, Count);
  const EchoCounters c = server.Counters();
  EXPECT_GT(c.UDPDroppedNotProbe, 0u);
  EXPECT_GT(c.UDPDroppedAddressRate, 0u);
}

TEST(EchoServer, LimitsConnectionsInTotalAndPerAddress) {
  RunningServer server({.MaxConnections = 3, .MaxConnectionsPerAddress = 2});
  Client client;
  struct Step {
    const char* from;
    bool served;
  };
  const Step steps[] = {
      {"127.0.0.1", true},
      {"127.0.0.1", true},
      {"127.0.0.1", false},  // a third from one address
      {"127.0.0.2", true},
      {"127.0.0.4", false},  // a fourth in all
  };
  std::vector<tcp::socket> kept;
  for (const Step& step : steps) {
    kept.push_back(client.Connect(server.TCP(), step.from));
    EXPECT_EQ(echoes(client, kept.back()), step.served) << step.from;
  }
  EchoCounters c = server.Counters();
  EXPECT_EQ(c.TCPRefusedAddressLimit, 1u);
  EXPECT_EQ(c.TCPRefusedTotalLimit, 1u);

  // A closed connection frees its place.
  kept.front().close();
  ASSERT_TRUE(waitFor([&] { return server.Counters().TCPOpen == 2; }));
  tcp::socket again = client.Connect(server.TCP(), "127.0.0.1");
  EXPECT_TRUE(echoes(client, again));
}

TEST(EchoServer, ClosesIdleConnectionsAndConnectionsPastTheirLifetime) {
  struct Case {
    const char* name;
    Duration idle;
    Duration lifetime;
    bool keep_talking;
    uint64_t EchoCounters::*counter;
    Duration at_least;
  };
  const Case cases[] = {
      {"idle", milliseconds(200), seconds(60), false, &EchoCounters::TCPClosedIdle,
       milliseconds(200)},
      {"lifetime", seconds(60), milliseconds(300), true, &EchoCounters::TCPClosedLifetime,
       milliseconds(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer server({.IdleTimeout = c.idle, .MaxConnectionTime = c.lifetime});
    Client client;
    const auto start = std::chrono::steady_clock::now();
    tcp::socket s = client.Connect(server.TCP());
    std::error_code ec;
    while (!ec) {
      if (c.keep_talking) asio::write(s, asio::buffer(pattern(64, 3)), ec);
      if (!ec) ec = client.Read(s, 64, c.keep_talking ? seconds(10) : seconds(20)).first;
      if (c.keep_talking && !ec) std::this_thread::sleep_for(milliseconds(20));
      ASSERT_LT(std::chrono::steady_clock::now() - start, seconds(30)) << "never closed";
    }
    EXPECT_NE(ec, asio::error::timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.at_least);
    EXPECT_TRUE(waitFor([&] { return server.Counters().*c.counter == 1; }));
    EXPECT_EQ(server.Counters().TCPOpen, 0u);
  }
}

TEST(EchoServer, ANewcomerFromAnotherNetworkTakesTheOldestPlaceOfTheLargestNetwork) {
  RunningServer server(
      {.MaxConnections = 5, .MaxConnectionsPerAddress = 2, .MaxConnectionsPerNetwork = 3});
  Client client;
  struct Step {
    const char* from;
    bool served;
    int evicted;  // the step whose connection made room, or -1
  };
  const Step steps[] = {
      {"127.1.0.1", true, -1},   // 0
      {"127.1.0.1", true, -1},   // 1
      {"127.1.0.1", false, -1},  // a third from one address
      {"127.1.0.2", true, -1},   // 3
      {"127.1.0.3", false, -1},  // a fourth from one /24
      {"127.2.0.1", true, -1},   // 5
      {"127.2.0.1", true, -1},   // 6: the server is full, 127.1.0.0/24 holds 3
      {"127.3.0.1", true, 0},    // the oldest of the three makes room
      {"127.3.0.1", false, -1},  // 127.3.0.0/24 would hold 2, as many as the largest
      {"127.2.0.2", false, -1},  // a network already as large as the largest
      {"127.4.0.1", true, 5},    // of two networks holding 2, the higher address gives up
  };
  std::vector<tcp::socket> kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(kept.size()) + " from " + step.from);
    kept.push_back(client.Connect(server.TCP(), step.from));
    EXPECT_EQ(echoes(client, kept.back()), step.served);
    if (step.evicted >= 0) {
      const auto [ec, ignored] = client.Read(kept[static_cast<size_t>(step.evicted)], 1,
                                             seconds(10));
      EXPECT_TRUE(ec && ec != asio::error::timed_out) << ec.message();
    }
  }
  const EchoCounters c = server.Counters();
  EXPECT_EQ(c.TCPRefusedAddressLimit, 1u);
  EXPECT_EQ(c.TCPRefusedNetworkLimit, 1u);
  EXPECT_EQ(c.TCPRefusedTotalLimit, 2u);
  EXPECT_EQ(c.TCPEvicted, 2u);
  EXPECT_EQ(c.TCPOpen, 5u);
  for (size_t i : {1u, 3u, 6u, 7u, 10u}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(echoes(client, kept[i]));
  }
}

// The client's own buffers are kept small too, so that what it manages to write before the
// connection stalls is mostly what the server's side holds.
TEST(EchoServer, AClientThatNeverReadsIsHeldToTheBuffersAndCutOffByTheWriteDeadline) {
  RunningServer server({.WriteTimeout = seconds(1)});
  Client client;
  tcp::socket stalled(client.io, tcp::v4());
  stalled.set_option(asio::socket_base::receive_buffer_size(4096));
  stalled.set_option(asio::socket_base::send_buffer_size(4096));
  stalled.connect(server.TCP());
  stalled.non_blocking(true);
  const std::vector<uint8_t> chunk = pattern(64 * 1024, 5);
  size_t written = 0;
  constexpr size_t Limit = 256u << 20;
  std::error_code ec;
  // Write until the connection is full: the server reads only what it could send back.
  for (int quiet = 0; written < Limit && quiet < 50 && ec != asio::error::connection_reset;) {
    written += stalled.write_some(asio::buffer(chunk), ec);
    if (ec == asio::error::would_block) {
      ++quiet;
      std::this_thread::sleep_for(milliseconds(5));
    } else if (ec != asio::error::connection_reset) {
      ASSERT_FALSE(ec) << ec.message();
      quiet = 0;
    }
  }
  // 4 KiB buffers on either side (doubled by Linux) and the server's 4 KiB in hand; the
  // system's own defaults would let megabytes through.
  EXPECT_LT(written, 256u * 1024) << "written before the connection stalled";
  EXPECT_LT(server.Counters().TCPBytesEchoed, written);

  tcp::socket other = client.Connect(server.TCP());
  const std::vector<uint8_t> sent = pattern(640, 6);
  asio::write(other, asio::buffer(sent));
  const auto [read_ec, echoed] = client.Read(other, sent.size(), seconds(10));
  EXPECT_FALSE(read_ec) << read_ec.message();
  EXPECT_EQ(echoed, sent);

  EXPECT_TRUE(waitFor([&] { return server.Counters().TCPClosedWriteTimeout == 1; }));
  EXPECT_EQ(server.Counters().TCPOpen, 1u);
}

TEST(DescribeCounters, PrintsEveryCounterButTheOpenConnectionsInItsPlace) {
  const EchoCounters c{.TCPAccepted = 1, .TCPBytesEchoed = 2, .TCPRefusedTotalLimit = 3,
                       .TCPRefusedAddressLimit = 4, .TCPRefusedNetworkLimit = 16,
                       .TCPEvicted = 17, .TCPClosedIdle = 5, .TCPClosedWriteTimeout = 18,
                       .TCPClosedLifetime = 6, .TCPAcceptErrors = 7, .TCPOpen = 8,
                       .UDPEchoed = 9, .UDPBytesEchoed = 19, .UDPDroppedNotProbe = 10,
                       .UDPDroppedMarked = 11, .UDPDroppedLowPort = 12,
                       .UDPDroppedAddressRate = 13, .UDPDroppedGlobalRate = 14,
                       .UDPSendErrors = 15};
  EXPECT_EQ(DescribeCounters(c),
            "TCP: 1 connections served, 2 bytes echoed; refused 4 over the per-address limit, "
            "16 over the per-network limit, 3 over the total limit; 17 closed to make room for "
            "other networks; closed 5 idle, 18 not reading their echo, 6 at the lifetime limit; "
            "7 accept errors\n"
            "UDP: 9 probes echoed (19 bytes); dropped 10 not probe packets, 11 marked answers, 12 "
            "from ports below 1024, 13 over the per-address rate, 14 over the global rate; 15 "
            "send errors\n");
}

// On Windows a socket that asks to share an address (SO_REUSEADDR) could otherwise take the
// server's ports over. Windows refuses it with "access denied", POSIX with "in use".
TEST(EchoServer, NoOtherSocketCanBindItsPorts) {
  RunningServer server({.ListenAddresses = {"127.0.0.1"}});
  asio::io_context io;
  auto refused = [](const std::error_code& ec) {
    return ec == asio::error::address_in_use || ec == asio::error::access_denied;
  };
  std::error_code ec;
  tcp::acceptor tcp_intruder(io, tcp::v4());
  tcp_intruder.set_option(asio::socket_base::reuse_address(true));
  tcp_intruder.bind(server.TCP(), ec);
  EXPECT_TRUE(refused(ec)) << ec.message();
  udp::socket udp_intruder(io, udp::v4());
  udp_intruder.set_option(asio::socket_base::reuse_address(true));
  udp_intruder.bind(server.UDP(), ec);
  EXPECT_TRUE(refused(ec)) << ec.message();
}

TEST(StartEchoServer, FailsWithAMessageWhenThePortIsTaken) {
  asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const uint16_t port = taken.local_endpoint().port();
  const auto started = StartEchoServer(io, {.ListenAddresses = {"127.0.0.1"}, .TCPPort = port});
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().starts_with("cannot listen on TCP 127.0.0.1:" +
                                          std::to_string(port) + ": "))
      << started.error();

  const auto bad = StartEchoServer(io, {.ListenAddresses = {"localhost"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "'localhost' is not an IPv4 or IPv6 address");
}

}  // namespace
}  // namespace lorvane
