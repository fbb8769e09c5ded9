// ParsePacket and the echo server's stamp on arbitrary bytes, as an echo server or a
// stranger may send them; then the one-way figures of a flow whose answers carry such stamps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "metrics/directions.h"
#include "protocol/echo_stamp.h"
#include "protocol/packet.h"

namespace {

// Every 64 bytes of the input are one answer's packet, or a lost one when its first byte is
// even; the lost packets' directions add up to the packets lost, whatever the stamps say.
void checkFlow(std::span<const uint8_t> bytes) {
  std::vector<lorvane::EchoRecord> flow;
  int64_t lost = 0;
  for (size_t at = 0; at + lorvane::PacketSize <= bytes.size(); at += lorvane::PacketSize) {
    const auto chunk = bytes.subspan(at, lorvane::PacketSize);
    lorvane::EchoRecord p;
    p.SentStamp = lorvane::ReadBigEndian<int64_t>(chunk.data() + lorvane::TimestampOffset);
    if (chunk[0] % 2 == 0) {
      ++lost;
    } else {
      p.Echoes = 1 + chunk[1] % 3;
      p.RTT = lorvane::Duration(lorvane::ReadBigEndian<int64_t>(chunk.data() + 4) & 0xFFFFFFFFFF);
      p.Stamp = lorvane::ReadEchoStamp(chunk);
    }
    flow.push_back(p);
  }
  const lorvane::UDPDirections d = lorvane::SplitByDirection(flow);
  FUZZ_CHECK(d.LostToServer + d.LostFromServer + d.LostUnknown == lost);
  FUZZ_CHECK(d.LostToServer >= 0 && d.LostFromServer >= 0 && d.LostUnknown >= 0);
  FUZZ_CHECK(d.JitterToServer >= lorvane::Duration(0) && d.JitterFromServer >= lorvane::Duration(0));
  if (!d.Stamped) FUZZ_CHECK(d.LostUnknown == lost);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  checkFlow(bytes);
  // A stamp read is the stamp written, and its window speaks only of earlier packets.
  if (const auto stamp = lorvane::ReadEchoStamp(bytes)) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    lorvane::WriteEchoStamp(copy, *stamp);
    FUZZ_CHECK(std::equal(copy.begin(), copy.end(), bytes.begin()));
    FUZZ_CHECK(!lorvane::StampSaysReceived(*stamp, 5, 5) && !lorvane::StampSaysReceived(*stamp, 5, 6));
  }
  const auto packet = lorvane::ParsePacket(bytes);
  if (!packet) {
    FUZZ_CHECK(packet.error() == &lorvane::ErrInvalidPacketSize ||
               packet.error() == &lorvane::ErrInvalidMagicHeader);
    FUZZ_CHECK((packet.error() == &lorvane::ErrInvalidPacketSize) ==
               (size < lorvane::PacketSize));
    return 0;
  }
  // The fields read are the fields written: encoding gives back bytes 0 to 19.
  const lorvane::PacketBytes again = packet->Encode();
  FUZZ_CHECK(size >= lorvane::PacketSize);
  FUZZ_CHECK(std::equal(again.begin(), again.begin() + 20, bytes.begin()));
  FUZZ_CHECK(std::all_of(again.begin() + 20, again.end(), [](uint8_t b) { return b == 0; }));
  return 0;
}
