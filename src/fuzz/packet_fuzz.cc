// ParsePacket on arbitrary bytes, as an echo server or a stranger may send them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "protocol/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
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
