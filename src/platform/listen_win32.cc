// Asio first: it sets up the socket headers (FD_SETSIZE among them) as every other file sees
// them; mswsock.h then adds SIO_UDP_CONNRESET.
#include "platform/listen.h"

#include <mswsock.h>

namespace lorvane {

namespace {

void setExclusive(SOCKET s) {
  const BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

void AllowQuickRebind(asio::ip::tcp::acceptor&) {}

void ClaimPortExclusively(asio::ip::tcp::acceptor& acceptor) {
  setExclusive(acceptor.native_handle());
}

void ClaimPortExclusively(asio::ip::udp::socket& socket) { setExclusive(socket.native_handle()); }

void IgnorePortUnreachable(asio::ip::udp::socket& socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(socket.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0,
           &returned, nullptr, nullptr);
}

}  // namespace lorvane
