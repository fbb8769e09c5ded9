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

TEST(AdmitAnswer, LimitsEachSourceAddressToItsBurstAndRate) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 10, .BurstPerAddress = 5, .Rate = 1e6,
                                    .Burst = 1e6, .MaxAddresses = 100}};
  const SteadyTime t0{};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AdmitAnswer(limiter, A, t0), RateVerdict::Answer) << i;
  EXPECT_EQ(AdmitAnswer(limiter, A, t0), RateVerdict::OverAddressRate);
  EXPECT_EQ(AdmitAnswer(limiter, B, t0), RateVerdict::Answer) << "another address is unaffected";

  // 10 per second: one more token every 100 ms, and never more than the burst.
  EXPECT_EQ(AdmitAnswer(limiter, A, t0 + milliseconds(99)), RateVerdict::OverAddressRate);
  EXPECT_EQ(AdmitAnswer(limiter, A, t0 + milliseconds(101)), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, A, t0 + milliseconds(101)), RateVerdict::OverAddressRate);
  int after_a_minute = 0;
  while (AdmitAnswer(limiter, A, t0 + std::chrono::minutes(1)) == RateVerdict::Answer) {
    ++after_a_minute;
  }
  EXPECT_EQ(after_a_minute, 5);
}

TEST(AdmitAnswer, GlobalLimitIsNotSpentOnAnswersRefusedPerAddress) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 1, .BurstPerAddress = 2, .Rate = 1,
                                    .Burst = 4, .MaxAddresses = 100}};
  const SteadyTime t0{};
  EXPECT_EQ(AdmitAnswer(limiter, A, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, A, t0), RateVerdict::Answer);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(AdmitAnswer(limiter, A, t0), RateVerdict::OverAddressRate);
  }
  EXPECT_EQ(AdmitAnswer(limiter, B, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, B, t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, asio::ip::make_address("2001:db8::1"), t0),
            RateVerdict::OverGlobalRate);
}

TEST(AdmitAnswer, AddressTableStaysWithinItsSizeAndForgetsRefilledSources) {
  UDPRateLimiter limiter{.Limits = {.RatePerAddress = 10, .BurstPerAddress = 2, .Rate = 1e6,
                                    .Burst = 1e6, .MaxAddresses = 2}};
  const SteadyTime t0{};
  auto address = [](int i) {
    return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(0x0A000000 + i));
  };
  EXPECT_EQ(AdmitAnswer(limiter, address(1), t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, address(2), t0), RateVerdict::Answer);
  // The table is full: newcomers share one bucket of the per-address size.
  EXPECT_EQ(AdmitAnswer(limiter, address(3), t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, address(4), t0), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, address(5), t0), RateVerdict::OverAddressRate);
  EXPECT_EQ(limiter.PerAddress.size(), 2u);

  // Two seconds later the first two have refilled; forgetting them makes room.
  const SteadyTime t1 = t0 + std::chrono::seconds(2);
  EXPECT_EQ(AdmitAnswer(limiter, address(5), t1), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, address(5), t1), RateVerdict::Answer);
  EXPECT_EQ(AdmitAnswer(limiter, address(5), t1), RateVerdict::OverAddressRate);
  EXPECT_EQ(limiter.PerAddress.size(), 1u);
  EXPECT_TRUE(limiter.PerAddress.contains(address(5)));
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

}  // namespace
}  // namespace lorvane
