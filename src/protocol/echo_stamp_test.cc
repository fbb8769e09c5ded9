#include "protocol/echo_stamp.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/packet.h"

namespace lorvane {
namespace {

TEST(EchoStamp, WritesTheDocumentedBytesAndReadsThemBack) {
  PacketBytes data = NewPingPacket(PacketTypeUDP, 7);
  const PacketBytes before = data;
  const EchoStamp stamp{0x0102030405060708, 0x8000000000000005, 64};
  WriteEchoStamp(data, stamp);
  const std::vector<uint8_t> want = {'L', 'V', 'T', 'S', 1, 2, 3, 4, 5, 6, 7, 8,
                                     0x80, 0, 0, 0, 0, 0, 0, 5, 64};
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 20, data.begin() + 41), want);
  // The probe's own fields and the rest of the filler stay as sent.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 20, before.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 41, data.end(), before.begin() + 41));
  EXPECT_EQ(ReadEchoStamp(data), stamp);
  EXPECT_EQ(ParsePacket(data)->Seq, 7u);
}

TEST(EchoStamp, AnswersWithoutAValidStampCarryNone) {
  const PacketBytes plain = NewPingPacket(PacketTypeUDP, 1);
  EXPECT_FALSE(ReadEchoStamp(plain));  // an echo server that returns our zeros
  PacketBytes stamped = plain;
  WriteEchoStamp(stamped, {1, 1, 1});
  EXPECT_FALSE(ReadEchoStamp(std::span(stamped).first(63)));
  for (const int bits : {0, 65, 255}) {
    PacketBytes bad = stamped;
    bad[StampWindowBitsOffset] = static_cast<uint8_t>(bits);
    EXPECT_FALSE(ReadEchoStamp(bad)) << bits;
  }
}

TEST(EchoStamp, WindowAnswersOnlyForTheKnownBitsBelowTheAnsweredPacket) {
  // Answer to 100: 99 received, 98 not, 37 received (63 back), bits known: 64.
  const EchoStamp full{100, 1 | 2 | (uint64_t{1} << 63), 64};
  const EchoStamp short_window{100, 1 | 2, 2};
  struct Case {
    const EchoStamp& stamp;
    uint32_t seq;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {full, 99, true},          {full, 98, false},       {full, 37, true},
      {full, 36, std::nullopt},  {full, 100, std::nullopt}, {full, 101, std::nullopt},
      {short_window, 99, true},  {short_window, 98, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampSaysReceived(c.stamp, 100, c.seq), c.want) << c.seq;
  }
}

}  // namespace
}  // namespace lorvane
