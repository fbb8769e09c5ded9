#include "platform/listen.h"

namespace lorvane {

void AllowQuickRebind(asio::ip::tcp::acceptor&) {}

}  // namespace lorvane
