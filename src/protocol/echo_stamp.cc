#include "protocol/echo_stamp.h"

#include <algorithm>

#include "protocol/packet.h"

namespace lorvane {

void WriteEchoStamp(std::span<uint8_t> data, const EchoStamp& stamp) {
  std::copy(StampMark.begin(), StampMark.end(), data.begin() + StampMarkOffset);
  WriteBigEndian(data.data() + StampReceivedOffset, stamp.Received);
  WriteBigEndian(data.data() + StampWindowOffset, stamp.Window);
  data[StampWindowBitsOffset] = static_cast<uint8_t>(stamp.WindowBits);
}

std::optional<EchoStamp> ReadEchoStamp(std::span<const uint8_t> data) {
  if (data.size() < PacketSize) return std::nullopt;
  if (!std::equal(StampMark.begin(), StampMark.end(), data.begin() + StampMarkOffset)) {
    return std::nullopt;
  }
  EchoStamp stamp;
  stamp.Received = ReadBigEndian<int64_t>(data.data() + StampReceivedOffset);
  stamp.Window = ReadBigEndian<uint64_t>(data.data() + StampWindowOffset);
  stamp.WindowBits = data[StampWindowBitsOffset];
  if (stamp.WindowBits < 1 || stamp.WindowBits > StampWindowMaxBits) return std::nullopt;
  return stamp;
}

std::optional<bool> StampSaysReceived(const EchoStamp& stamp, uint32_t answered, uint32_t seq) {
  if (seq >= answered) return std::nullopt;
  const uint32_t back = answered - seq;
  if (back >= static_cast<uint32_t>(stamp.WindowBits)) return std::nullopt;
  return ((stamp.Window >> back) & 1) != 0;
}

}  // namespace lorvane
