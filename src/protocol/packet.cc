#include "protocol/packet.h"

#include <algorithm>

#include "platform/clock.h"

namespace lorvane {

PacketBytes Packet::Encode() const {
  PacketBytes out{};
  std::copy(Magic.begin(), Magic.end(), out.begin() + MagicOffset);
  out[VersionOffset] = Version;
  out[TypeOffset] = Type;
  WriteBigEndian(&out[ReservedOffset], Reserved);
  WriteBigEndian(&out[SeqOffset], Seq);
  WriteBigEndian(&out[TimestampOffset], Timestamp);
  return out;
}

std::expected<Packet, const PacketError*> ParsePacket(std::span<const uint8_t> data) {
  if (data.size() < PacketSize) return std::unexpected(&ErrInvalidPacketSize);
  if (!std::equal(Magic.begin(), Magic.end(), data.begin() + MagicOffset)) {
    return std::unexpected(&ErrInvalidMagicHeader);
  }
  Packet p;
  p.Version = data[VersionOffset];
  p.Type = data[TypeOffset];
  p.Reserved = ReadBigEndian<uint16_t>(&data[ReservedOffset]);
  p.Seq = ReadBigEndian<uint32_t>(&data[SeqOffset]);
  p.Timestamp = ReadBigEndian<int64_t>(&data[TimestampOffset]);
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
