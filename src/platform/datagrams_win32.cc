// Asio first: it sets up the socket headers as every other file sees them.
#include "platform/datagrams.h"

#include <algorithm>
#include <chrono>

namespace lorvane {

namespace {

// A truncated receive completes twice on Windows (Asio reports it at once and the completion
// port delivers it again), so a slot holds the largest datagram UDP can carry.
constexpr size_t kSlotSize = 65536;

}  // namespace

std::error_code SendDatagram(asio::ip::udp::socket::native_handle_type handle,
                             std::span<const uint8_t> bytes, Duration timeout) {
  // The socket blocks (Asio leaves Windows sockets so); its send timeout is the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  const DWORD limit = static_cast<DWORD>(std::clamp<int64_t>(ms, 1, 0x7fffffff));
  setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
             sizeof limit);
  if (::send(handle, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
             0) != SOCKET_ERROR) {
    return {};
  }
  const int error = WSAGetLastError();
  if (error == WSAETIMEDOUT) return std::make_error_code(std::errc::timed_out);
  return std::error_code(error, asio::error::get_system_category());
}

DatagramBatch NewDatagramBatch() {
  DatagramBatch batch;
  batch.SlotSize = kSlotSize;
  batch.Storage.reset(new uint8_t[kSlotSize]);
  batch.Slots.resize(1);
  return batch;
}

std::span<uint8_t> DatagramBytes(DatagramBatch& batch, size_t slot) {
  return std::span(batch.Storage.get() + slot * batch.SlotSize, batch.SlotSize);
}

size_t ReceiveDatagrams(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t first) {
  size_t filled = first;
  for (; filled < batch.Slots.size(); ++filled) {
    Datagram& slot = batch.Slots[filled];
    std::error_code ec;
    slot.Size = socket.receive_from(asio::buffer(DatagramBytes(batch, filled).data(), batch.SlotSize), slot.Peer, 0, ec);
    if (ec) break;
    slot.Answer = false;
    slot.Sent = false;
  }
  return filled;
}

void SendAnswers(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t filled) {
  for (size_t i = 0; i < std::min(filled, batch.Slots.size()); ++i) {
    Datagram& slot = batch.Slots[i];
    if (!slot.Answer) continue;
    std::error_code ec;
    socket.send_to(asio::buffer(DatagramBytes(batch, i).data(), slot.Size), slot.Peer, 0, ec);
    slot.Sent = !ec;
  }
}

}  // namespace lorvane
