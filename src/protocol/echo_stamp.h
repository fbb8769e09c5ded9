// The stamp that lorvane-echo writes into each UDP answer, in the probe packet's filler
// (bytes 20 to 40; the client sends zeros there and the rest of the packet stays as sent):
// when the server received the probe, on its wall clock, and which of the flow's recent
// sequence numbers it had received by then. With it the client tells loss on the way to the
// server from loss on the way back, and the delay variation of each direction.
//
//   20  4  "LVTS", the stamp's mark; an answer without it carries no stamp
//   24  8  receive time, signed, nanoseconds since the Unix epoch (server's wall clock)
//   32  8  receive window: bit i set means the server had received sequence number
//          (this answer's Seq - i) of the same flow; bit 0 is this packet itself
//   40  1  how many bits of the window are known, 1 to 64; the bits above are 0 and
//          mean nothing (a packet that overtook this one, or a flow table that was full)
//
// All integers big-endian, as in the rest of the packet. Stateless; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lorvane {

inline constexpr size_t StampMarkOffset = 20;
inline constexpr std::array<uint8_t, 4> StampMark = {'L', 'V', 'T', 'S'};
inline constexpr size_t StampReceivedOffset = 24;
inline constexpr size_t StampWindowOffset = 32;
inline constexpr size_t StampWindowBitsOffset = 40;
inline constexpr int StampWindowMaxBits = 64;

struct EchoStamp {
  int64_t Received = 0;  // nanoseconds since the Unix epoch, server's wall clock
  uint64_t Window = 0;   // bit i: Seq - i was received
  int WindowBits = 0;    // 1 to 64: bits of Window that are known

  bool operator==(const EchoStamp&) const = default;
};

// Writes the stamp into an answer.
// REQUIRES: data.size() >= 64; 1 <= stamp.WindowBits <= 64.
void WriteEchoStamp(std::span<uint8_t> data, const EchoStamp& stamp);

// The stamp of an answer, or nothing when it carries none (shorter than 64 bytes, no mark,
// or a number of known bits outside 1 to 64).
std::optional<EchoStamp> ReadEchoStamp(std::span<const uint8_t> data);

// What the stamp of the answer to `answered` says about sequence number `seq`: true when
// the server had received it, false when it had not, nothing when the window doesn't
// cover it (seq is not below `answered`, or lies beyond the known bits).
std::optional<bool> StampSaysReceived(const EchoStamp& stamp, uint32_t answered, uint32_t seq);

}  // namespace lorvane
