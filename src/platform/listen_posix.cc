#include "platform/listen.h"

namespace lorvane {

void AllowQuickRebind(asio::ip::tcp::acceptor& acceptor) {
  std::error_code ignored;
  acceptor.set_option(asio::socket_base::reuse_address(true), ignored);
}

void ClaimPortExclusively(asio::ip::tcp::acceptor&) {}
void ClaimPortExclusively(asio::ip::udp::socket&) {}
void IgnorePortUnreachable(asio::ip::udp::socket&) {}

}  // namespace lorvane
