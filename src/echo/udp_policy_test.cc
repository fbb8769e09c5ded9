#include "echo/udp_policy.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/packet.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;

std::vector<uint8_t> probe(size_t size) {
  std::vector<uint8_t> data(size, 0x5A);
  const PacketBytes p = NewPingPacket(PacketTypeUDP, 7);
  std::copy(p.begin(), p.begin() + std::min(size, PacketSize), data.begin());
  return data;
}

TEST(ClassifyDatagram, AnswersOnlyUnmarkedProbePacketsFromUnprivilegedPorts) {
  std::vector<uint8_t> wrong_magic = probe(64);
  wrong_magic[0] = 'X';
  std::vector<uint8_t> marked = probe(200);
  MarkAnswer(marked);
  std::vector<uint8_t> half_mark = probe(64);
  half_mark[EchoMarkOffset] = EchoMark[0];
  half_mark[EchoMarkOffset + 1] = EchoMark[1];

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint16_t port;
    DatagramVerdict want;
  };
  const Case cases[] = {
      {"64-byte probe", probe(64), 50000, DatagramVerdict::Answer},
      {"1,500-byte probe", probe(1500), 1024, DatagramVerdict::Answer},
      {"63 bytes", probe(63), 50000, DatagramVerdict::NotProbe},
      {"1,501 bytes", probe(1501), 50000, DatagramVerdict::NotProbe},
      {"empty", {}, 50000, DatagramVerdict::NotProbe},
      {"wrong magic", wrong_magic, 50000, DatagramVerdict::NotProbe},
      {"an echo server's answer", marked, 50000, DatagramVerdict::Marked},
      {"half a mark is no mark", half_mark, 50000, DatagramVerdict::Answer},
      {"port 1023", probe(64), 1023, DatagramVerdict::LowPort},
      {"port 53", probe(64), 53, DatagramVerdict::LowPort},
      {"port 0", probe(64), 0, DatagramVerdict::LowPort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyDatagram(c.data, c.port), c.want) << c.name;
  }
}

TEST(MarkAnswer, WritesTheMarkIntoTheFillerAndNothingElse) {
  const std::vector<uint8_t> sent = probe(100);
  std::vector<uint8_t> answer = sent;
  MarkAnswer(answer);

  ASSERT_EQ(answer.size(), sent.size());
  EXPECT_GE(EchoMarkOffset, 20u);
  EXPECT_LE(EchoMarkOffset + EchoMark.size(), PacketSize);
  for (size_t i = 0; i < answer.size(); ++i) {
    const bool in_mark = i >= EchoMarkOffset && i < EchoMarkOffset + EchoMark.size();
    EXPECT_EQ(answer[i], in_mark ? EchoMark[i - EchoMarkOffset] : sent[i]) << "offset " << i;
  }
  EXPECT_EQ(ClassifyDatagram(answer, 40000), DatagramVerdict::Marked);
}

const asio::ip::address A = asio::ip::make_address("192.0.2.1");
const asio::ip::address B = asio::ip::make_address("192.0.2.2");

asio::ip::address v4(uint32_t i) { return asio::ip::make_address_v4(0x0A000000 + i); }

TEST(AdmitAnswer, LimitsEachSourceAddressToItsBurstAndRateInBytes) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 640, .BurstPerAddress = 320, .Rate = 1e9,
                                    .Burst = 1e9, .MaxAddresses = 100}};
  const SteadyTime t0{};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0), RateVerdict::Answer) << i;
  }
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0), RateVerdict::OverAddressRate);
  EXPECT_EQ(AdmitAnswer(limiter, B, 64, t0), RateVerdict::Answer) << "another address";

  // 640 bytes per second: one more 64-byte answer every 100 ms, never more than the burst.
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0 + milliseconds(99)), RateVerdict::OverAddressRate);
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0 + milliseconds(101)), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0 + milliseconds(101)), RateVerdict::OverAddressRate);
  int after_a_minute = 0;
  while (AdmitAnswer(limiter, A, 64, t0 + std::chrono::minutes(1)) == RateVerdict::Answer) {
    ++after_a_minute;
  }
  EXPECT_EQ(after_a_minute, 5);
}

TEST(AdmitAnswer, ALargeAnswerCostsItsSize) {
  // The default limits: what one address receives in a second, answered 1,500 or 64 bytes
  // at a time, is the same number of bytes (2.5 Mbit/s), give or take one answer.
  for (const size_t size : {size_t{64}, size_t{1500}}) {
    UDPRateLimiter limiter{};
    const SteadyTime t0{};
    size_t answered = 0;
    for (int ms = 0; ms < 1000; ++ms) {
      const SteadyTime t = t0 + milliseconds(ms);
      while (AdmitAnswer(limiter, A, size, t) == RateVerdict::Answer) answered += size;
    }
    const double want = limiter.Limits.BurstPerAddress + limiter.Limits.RatePerAddress;
    EXPECT_NEAR(static_cast<double>(answered), want, 1500) << size << "-byte answers";
  }
}

TEST(AdmitAnswer, GlobalLimitIsNotSpentOnAnswersRefusedPerAddress) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 64, .BurstPerAddress = 128, .Rate = 64,
                                    .Burst = 512, .MaxAddresses = 100}};
  const SteadyTime t0{};
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0), RateVerdict::Answer);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(AdmitAnswer(limiter, A, 64, t0), RateVerdict::OverAddressRate);
  }
  EXPECT_EQ(AdmitAnswer(limiter, B, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, B, 64, t0), RateVerdict::Answer);
  // 256 of the 512 bytes are left: the reserve for sources within their fair share. A new
  // source is within its share and takes it; nothing is answered beyond the burst.
  const asio::ip::address C = asio::ip::make_address("2001:db8::1");
  const asio::ip::address D = asio::ip::make_address("2001:db8:1::1");
  EXPECT_EQ(AdmitAnswer(limiter, C, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, C, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, D, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, D, 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(1), 64, t0), RateVerdict::OverGlobalRate);
}

// Twelve sources, each under its own limit, ask together for more than the global rate;
// a thirteenth sends 10 probes per second. Simulated for 10 s in steps of 1 ms.
TEST(AdmitAnswer, SourcesWithinTheirFairShareAreAnsweredFirst) {
  struct Case {
    const char* name;
    size_t heavy_size;
    int heavy_per_ms;  // answers each heavy source asks for per millisecond
    int heavy_start_ms;
  };
  const Case cases[] = {
      {"64-byte probes, heavy sources first", 64, 6, 0},
      {"1,500-byte probes, heavy sources first", 1500, 1, 0},
      {"heavy sources join a running client", 1500, 1, 3000},
      {"heavy sources far above their limit", 1500, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UDPRateLimiter limiter{};  // the defaults
    const SteadyTime t0{};
    int light_answered = 0;
    int light_sent = 0;
    uint64_t heavy_bytes = 0;
    for (int ms = 0; ms < 10000; ++ms) {
      const SteadyTime t = t0 + milliseconds(ms);
      if (ms >= c.heavy_start_ms) {
        for (int k = 0; k < c.heavy_per_ms; ++k) {
          for (uint32_t h = 1; h <= 12; ++h) {
            if (AdmitAnswer(limiter, v4(h), c.heavy_size, t) == RateVerdict::Answer) {
              heavy_bytes += c.heavy_size;
            }
          }
        }
      }
      if (ms % 100 == 50) {
        ++light_sent;
        if (AdmitAnswer(limiter, A, 64, t) == RateVerdict::Answer) ++light_answered;
      }
    }
    EXPECT_EQ(light_answered, light_sent);
    // The heavy sources still have the rest of the global rate: the budget is not wasted.
    const double seconds = (10000.0 - c.heavy_start_ms) / 1000;
    EXPECT_GT(static_cast<double>(heavy_bytes), 0.9 * limiter.Limits.Rate * seconds);
    EXPECT_LE(static_cast<double>(heavy_bytes),
              limiter.Limits.Rate * seconds + limiter.Limits.Burst);
  }
}

TEST(AdmitAnswer, AddressTableStaysWithinItsSizeAndForgetsRefilledSources) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 640, .BurstPerAddress = 128, .Rate = 1e9,
                                    .Burst = 1e9, .MaxAddresses = 2}};
  const SteadyTime t0{};
  EXPECT_EQ(AdmitAnswer(limiter, v4(1), 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(2), 64, t0), RateVerdict::Answer);
  // The table is full: newcomers share one entry with the per-address allowance.
  EXPECT_EQ(AdmitAnswer(limiter, v4(3), 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(4), 64, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(5), 64, t0), RateVerdict::OverAddressRate);
  EXPECT_EQ(limiter.PerAddress.size(), 2u);

  // Two seconds later the first two have refilled; forgetting them makes room.
  const SteadyTime t1 = t0 + std::chrono::seconds(2);
  EXPECT_EQ(AdmitAnswer(limiter, v4(5), 64, t1), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(5), 64, t1), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, v4(5), 64, t1), RateVerdict::OverAddressRate);
  EXPECT_EQ(limiter.PerAddress.size(), 1u);
  EXPECT_TRUE(limiter.PerAddress.contains(v4(5)));
}

TEST(LimitKey, CountsMappedAddressesAsIPv4AndIPv6ByItsSlash64) {
  const std::pair<const char*, const char*> cases[] = {
      {"::ffff:127.0.0.2", "127.0.0.2"},
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
      {"2001:db8:1:2::1", "2001:db8:1:2::"},
      {"::1", "::"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(LimitKey(asio::ip::make_address(in)), asio::ip::make_address(want)) << in;
  }
}

TEST(NetworkKey, GroupsIPv4BySlash24AndIPv6BySlash48) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.7", "192.0.2.0"},
      {"192.0.2.255", "192.0.2.0"},
      {"192.0.3.1", "192.0.3.0"},
      {"127.1.0.9", "127.1.0.0"},
      {"::ffff:198.51.100.77", "198.51.100.0"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1::"},
      {"2001:db8:1:ffff::1", "2001:db8:1::"},
      {"2001:db8:2::1", "2001:db8:2::"},
      {"2001:db8:1:2::", "2001:db8:1::"},
      {"::1", "::"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(NetworkKey(asio::ip::make_address(in)), asio::ip::make_address(want)) << in;
  }
}

}  // namespace
}  // namespace lorvane
