#include "platform/listen.h"

namespace lorvane {

void AllowQuickRebind(asio::ip::tcp::acceptor& acceptor) {
  std::error_code ignored;
  acceptor.set_option(asio::socket_base::reuse_address(true), ignored);
}

}  // namespace lorvane
