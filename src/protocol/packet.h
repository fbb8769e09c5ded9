// The 64-byte probe packet that the TCP and UDP echo probes send and the echo server returns.
// Wire layout (big-endian): magic "LVNE" | version | type | reserved(2) | seq(4) |
// timestamp(8, Unix nanoseconds) | 44 zero bytes. All functions are stateless and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace lorvane {

inline constexpr std::array<uint8_t, 4> Magic = {'L', 'V', 'N', 'E'};
inline constexpr size_t PacketSize = 64;
inline constexpr uint8_t PacketVersion = 1;
inline constexpr uint8_t PacketTypeTCP = 1;
inline constexpr uint8_t PacketTypeUDP = 2;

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

// A packet of the given type and sequence number, stamped with the wall clock now.
PacketBytes NewPingPacket(uint8_t type, uint32_t seq);

}  // namespace lorvane
