// UDP sends and receives that differ between Linux and Windows: a send on a connected socket
// that another thread may be receiving on, and batched receives and sends for a server
// (recvmmsg / sendmmsg, many datagrams a call, on Linux; one at a time on Windows).
// SendDatagram is safe while another thread runs the socket's asynchronous receives; a
// DatagramBatch belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include <asio/ip/udp.hpp>

#include "platform/duration.h"

namespace lorvane {

// Sends `bytes` as one datagram on the connected socket `handle`, waiting at most `timeout`
// for room in the socket's send buffer. It goes to the system directly, past the Asio socket
// object, so that the sending thread never touches the state of a socket whose receives
// another thread runs. Errors are the system's, in Asio's category so that they compare
// equal to asio::error values (a refused port: connection refused on POSIX, connection reset
// or refused on Windows); a send still blocked at the deadline gives timed_out.
std::error_code SendDatagram(asio::ip::udp::socket::native_handle_type handle,
                             std::span<const uint8_t> bytes, Duration timeout);

// One datagram of a batch: its bytes lie in the batch's storage (DatagramBytes).
struct Datagram {
  size_t Size = 0;  // bytes received; a larger datagram shows as SlotSize bytes
  asio::ip::udp::endpoint Peer;
  bool Answer = false;  // the caller's: send Size bytes of the slot back to Peer
  bool Sent = false;    // SendAnswers': the answer went out
};

// Slots for the datagrams that one call receives, each with room for SlotSize bytes.
struct DatagramBatch {
  size_t SlotSize = 0;
  std::unique_ptr<uint8_t[]> Storage;  // Slots.size() * SlotSize bytes
  std::vector<Datagram> Slots;
};

// A batch as large as one call of this system takes: 64 slots of 2,048 bytes on Linux (a
// probe is at most 1,500 bytes, so anything truncated is too long to be one anyway); one
// slot of 65,536 bytes on Windows, where a truncated receive must not happen at all.
DatagramBatch NewDatagramBatch();

std::span<uint8_t> DatagramBytes(DatagramBatch& batch, size_t slot);

// Fills slots [first, Slots.size()) with datagrams already waiting on the non-blocking
// socket, without waiting, and clears their Answer and Sent. Returns the number of slots
// filled from the start, first included: fewer than Slots.size() means the queue ran dry
// (or an error, such as a late "port unreachable", ended the call; the next call goes on).
size_t ReceiveDatagrams(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t first);

// Sends every slot in [0, filled) whose Answer is set back to its Peer, in slot order, and
// sets its Sent to whether the system took it. The socket is non-blocking: an answer that finds
// the send buffer full is not sent (Sent stays false), as the network would drop it.
void SendAnswers(asio::ip::udp::socket& socket, DatagramBatch& batch, size_t filled);

}  // namespace lorvane
