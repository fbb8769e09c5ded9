// Socket settings for a listening TCP socket that differ between Windows and POSIX.
// Stateless; call before bind.
#pragma once

#include <asio/ip/tcp.hpp>

namespace lorvane {

// Lets a restarted server bind its port while connections of the previous run linger in
// TIME_WAIT, without letting a second server take a port that is in use. On POSIX that is
// SO_REUSEADDR; on Windows SO_REUSEADDR would allow exactly that takeover, and a listening
// socket binds despite TIME_WAIT anyway, so nothing is set there. Failures are ignored.
void AllowQuickRebind(asio::ip::tcp::acceptor& acceptor);

}  // namespace lorvane
