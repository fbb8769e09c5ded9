// The 64-byte probe packet that the TCP and UDP echo probes send and the echo server returns.
// Wire layout (big-endian): magic "LVNE" | version | type | reserved(2) | seq(4) |
// timestamp(8, Unix nanoseconds) | 44 zero bytes. All functions are stateless and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <type_traits>

namespace lorvane {

inline constexpr std::array<uint8_t, 4> Magic = {'L', 'V', 'N', 'E'};
inline constexpr size_t PacketSize = 64;
inline constexpr uint8_t PacketVersion = 1;
inline constexpr uint8_t PacketTypeTCP = 1;
inline constexpr uint8_t PacketTypeUDP = 2;

// Where each field starts, in bytes from the packet's start.
inline constexpr size_t MagicOffset = 0;
inline constexpr size_t VersionOffset = 4;
inline constexpr size_t TypeOffset = 5;
inline constexpr size_t ReservedOffset = 6;
inline constexpr size_t SeqOffset = 8;
inline constexpr size_t TimestampOffset = 12;
inline constexpr size_t FillerOffset = 20;  // 44 zero bytes to the end

using PacketBytes = std::array<uint8_t, PacketSize>;

struct Packet {
  uint8_t Version = 0;
  uint8_t Type = 0;
  uint16_t Reserved = 0;
  uint32_t Seq = 0;
  int64_t Timestamp = 0;  // nanoseconds since the Unix epoch, wall clock

  PacketBytes Encode() const;
};

// A parse failure. The two values below exist once for the whole program, so callers
// compare the pointer that ParsePacket returns with their addresses.
struct PacketError {
  std::string_view message;
};
inline constexpr PacketError ErrInvalidPacketSize{"invalid packet size"};
inline constexpr PacketError ErrInvalidMagicHeader{"invalid magic header"};

// Decodes the first 64 bytes; longer input is fine, bytes from offset 20 on are ignored.
// Version, type and reserved are returned as found, never checked.
std::expected<Packet, const PacketError*> ParsePacket(std::span<const uint8_t> data);

// Integers as the packet stores them, most significant byte first.
template <typename T>
void WriteBigEndian(uint8_t* out, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = sizeof(T); i-- > 0;) {
    out[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
}

template <typename T>
T ReadBigEndian(const uint8_t* in) {
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits = static_cast<decltype(bits)>((bits << 8) | in[i]);
  }
  return static_cast<T>(bits);
}

// A packet of the given type and sequence number, stamped with the wall clock now.
PacketBytes NewPingPacket(uint8_t type, uint32_t seq);

}  // namespace lorvane
