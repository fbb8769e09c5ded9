#include "protocol/packet.h"

#include <algorithm>

#include "platform/clock.h"

namespace lorvane {

namespace {

template <typename T>
void putBigEndian(uint8_t* out, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = sizeof(T); i-- > 0;) {
    out[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
}

template <typename T>
T getBigEndian(const uint8_t* in) {
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits = static_cast<decltype(bits)>((bits << 8) | in[i]);
  }
  return static_cast<T>(bits);
}

}  // namespace

PacketBytes Packet::Encode() const {
  PacketBytes out{};
  std::copy(Magic.begin(), Magic.end(), out.begin());
  out[4] = Version;
  out[5] = Type;
  putBigEndian(&out[6], Reserved);
  putBigEndian(&out[8], Seq);
  putBigEndian(&out[12], Timestamp);
  return out;
}

std::expected<Packet, const PacketError*> ParsePacket(std::span<const uint8_t> data) {
  if (data.size() < PacketSize) return std::unexpected(&ErrInvalidPacketSize);
  if (!std::equal(Magic.begin(), Magic.end(), data.begin())) {
    return std::unexpected(&ErrInvalidMagicHeader);
  }
  Packet p;
  p.Version = data[4];
  p.Type = data[5];
  p.Reserved = getBigEndian<uint16_t>(&data[6]);
  p.Seq = getBigEndian<uint32_t>(&data[8]);
  p.Timestamp = getBigEndian<int64_t>(&data[12]);
  return p;
}

PacketBytes NewPingPacket(uint8_t type, uint32_t seq) {
  Packet p;
  p.Version = PacketVersion;
  p.Type = type;
  p.Seq = seq;
  p.Timestamp = UnixNanosNow();
  return p.Encode();
}

}  // namespace lorvane
