#include "protocol/packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace lorvane {
namespace {

TEST(NewPingPacket, LaysOutHeaderTimestampAndZeroFiller) {
  const int64_t before = UnixNanosNow();
  const PacketBytes bytes = NewPingPacket(PacketTypeUDP, 258);
  const int64_t after = UnixNanosNow();

  const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 12);
  EXPECT_EQ(header, (std::vector<uint8_t>{0x4C, 0x56, 0x4E, 0x45, 0x01, 0x02, 0x00, 0x00, 0x00,
                                          0x00, 0x01, 0x02}));
  for (size_t i = 20; i < PacketSize; ++i) EXPECT_EQ(bytes[i], 0) << "offset " << i;

  const auto parsed = ParsePacket(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Version, PacketVersion);
  EXPECT_EQ(parsed->Type, PacketTypeUDP);
  EXPECT_EQ(parsed->Reserved, 0);
  EXPECT_EQ(parsed->Seq, 258u);
  EXPECT_GE(parsed->Timestamp, before);
  EXPECT_LE(parsed->Timestamp, after);
}

TEST(Packet, RoundTripsExtremeFieldValues) {
  const Packet cases[] = {
      {.Version = 1, .Type = 1, .Reserved = 0, .Seq = 4'294'967'295u, .Timestamp = -1},
      {.Version = 9, .Type = 1, .Reserved = 7, .Seq = 0, .Timestamp = INT64_MIN},
      {.Version = 255, .Type = 255, .Reserved = 0xFFFF, .Seq = 1, .Timestamp = INT64_MAX},
  };
  for (const Packet& p : cases) {
    const auto parsed = ParsePacket(p.Encode());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Version, p.Version);
    EXPECT_EQ(parsed->Type, p.Type);
    EXPECT_EQ(parsed->Reserved, p.Reserved);
    EXPECT_EQ(parsed->Seq, p.Seq);
    EXPECT_EQ(parsed->Timestamp, p.Timestamp);
  }

  const PacketBytes max_seq = Packet{.Seq = 4'294'967'295u, .Timestamp = -1}.Encode();
  for (size_t i = 8; i < 20; ++i) EXPECT_EQ(max_seq[i], 0xFF) << "offset " << i;
}

TEST(ParsePacket, TopBitOfTimestampMeansNegative) {
  PacketBytes bytes = Packet{}.Encode();
  bytes[12] = 0x80;
  EXPECT_EQ(ParsePacket(bytes)->Timestamp, INT64_MIN);
}

TEST(ParsePacket, ChecksSizeBeforeMagicAndReturnsTheSharedErrors) {
  const PacketBytes good = Packet{.Version = 1, .Type = 2, .Seq = 7}.Encode();
  std::vector<uint8_t> short_good(good.begin(), good.begin() + 63);
  std::vector<uint8_t> wrong_magic(good.begin(), good.end());
  wrong_magic[3] = 'X';
  std::vector<uint8_t> short_wrong_magic(10, 0xAA);
  std::vector<uint8_t> empty;

  struct Case {
    const char* name;
    const std::vector<uint8_t>& input;
    const PacketError* want;
  };
  const Case cases[] = {
      {"63 bytes, right magic", short_good, &ErrInvalidPacketSize},
      {"64 bytes, wrong magic", wrong_magic, &ErrInvalidMagicHeader},
      {"10 bytes, wrong magic", short_wrong_magic, &ErrInvalidPacketSize},
      {"empty", empty, &ErrInvalidPacketSize},
  };
  for (const Case& c : cases) {
    const auto parsed = ParsePacket(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error(), c.want) << c.name;
  }
  EXPECT_EQ(ErrInvalidPacketSize.message, "invalid packet size");
  EXPECT_EQ(ErrInvalidMagicHeader.message, "invalid magic header");
}

TEST(ParsePacket, ReadsOnlyTheFirst64BytesOfALongerInput) {
  std::vector<uint8_t> datagram(1500, 0x5A);
  const PacketBytes good = Packet{.Version = 1, .Type = 2, .Seq = 99, .Timestamp = 12345}.Encode();
  std::copy(good.begin(), good.end(), datagram.begin());
  datagram[20] = 0x77;  // filler is ignored

  const auto parsed = ParsePacket(datagram);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Seq, 99u);
  EXPECT_EQ(parsed->Timestamp, 12345);
}

}  // namespace
}  // namespace lorvane
