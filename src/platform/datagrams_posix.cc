#include "platform/datagrams.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>

namespace lorvane {

namespace {

constexpr size_t kSlots = 64;
constexpr size_t kSlotSize = 2048;

}  // namespace

std::error_code SendDatagram(asio::ip::udp::socket::native_handle_type handle,
                             std::span<const uint8_t> bytes, Duration timeout) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (;;) {
    if (::send(handle, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return {};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return std::error_code(errno, asio::error::get_system_category());
    }
    const Duration left = timeout - (Clock::now() - start);
    if (left <= Duration::zero()) return std::make_error_code(std::errc::timed_out);
    // Whole milliseconds, rounded up so that the wait never ends before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd room{handle, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
  }
}

DatagramBatch NewDatagramBatch() {
  DatagramBatch batch;
  batch.SlotSize = kSlotSize;
  // Not zeroed: a slot is read only as far as a datagram has filled it.
  batch.Storage.reset(new uint8_t[kSlots * kSlotSize]);
  batch.Slots.resize(kSlots);
  return batch;
}

std::span<uint8_t> DatagramBytes(DatagramBatch& batch, size_t slot) {
  return std::span(batch.Storage.get() + slot * batch.SlotSize, batch.SlotSize);
}

size_t ReceiveDatagrams(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t first) {
  const size_t want = std::min(batch.Slots.size(), kSlots) - std::min(first, kSlots);
  if (want == 0) return first;
  std::array<mmsghdr, kSlots> messages{};
  std::array<iovec, kSlots> vectors{};
  for (size_t i = 0; i < want; ++i) {
    Datagram& slot = batch.Slots[first + i];
    const std::span<uint8_t> bytes = DatagramBytes(batch, first + i);
    vectors[i] = iovec{bytes.data(), bytes.size()};
    msghdr& header = messages[i].msg_hdr;
    header.msg_iov = &vectors[i];
    header.msg_iovlen = 1;
    header.msg_name = slot.Peer.data();
    header.msg_namelen = static_cast<socklen_t>(slot.Peer.capacity());
  }
  int received = 0;
  do {
    received = ::recvmmsg(socket.native_handle(), messages.data(), static_cast<unsigned>(want),
                          MSG_DONTWAIT, nullptr);
  } while (received < 0 && errno == EINTR);
  if (received <= 0) return first;
  for (size_t i = 0; i < static_cast<size_t>(received); ++i) {
    Datagram& slot = batch.Slots[first + i];
    slot.Size = messages[i].msg_len;
    slot.Peer.resize(messages[i].msg_hdr.msg_namelen);
    slot.Answer = false;
    slot.Sent = false;
  }
  return first + static_cast<size_t>(received);
}

void SendAnswers(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t filled) {
  std::array<mmsghdr, kSlots> messages{};
  std::array<iovec, kSlots> vectors{};
  std::array<size_t, kSlots> slots{};
  size_t count = 0;
  for (size_t i = 0; i < std::min(filled, kSlots); ++i) {
    Datagram& slot = batch.Slots[i];
    if (!slot.Answer) continue;
    slot.Sent = false;
    vectors[count] = iovec{DatagramBytes(batch, i).data(), slot.Size};
    msghdr& header = messages[count].msg_hdr;
    header.msg_iov = &vectors[count];
    header.msg_iovlen = 1;
    header.msg_name = slot.Peer.data();
    header.msg_namelen = static_cast<socklen_t>(slot.Peer.size());
    slots[count++] = i;
  }
  // sendmmsg stops at the first answer the system refuses: that one is skipped (not sent)
  // and the rest go in the next call.
  size_t done = 0;
  while (done < count) {
    const int sent = ::sendmmsg(socket.native_handle(), messages.data() + done,
                                static_cast<unsigned>(count - done), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno != EINTR) ++done;
      continue;
    }
    for (size_t i = done; i < done + static_cast<size_t>(sent); ++i) batch.Slots[slots[i]].Sent = true;
    done += static_cast<size_t>(sent);
  }
}

}  // namespace lorvane
