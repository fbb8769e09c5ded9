// Settings for the server's listening sockets that differ between Windows and POSIX.
// Stateless; call before bind. Failures are ignored: each only narrows what others can do.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

namespace lorvane {

// Lets a restarted server bind its port while connections of the previous run linger in
// TIME_WAIT, without letting a second server take a port that is in use. On POSIX that is
// SO_REUSEADDR; on Windows SO_REUSEADDR would allow exactly that takeover, and a listening
// socket binds despite TIME_WAIT anyway, so nothing is set there.
void AllowQuickRebind(asio::ip::tcp::acceptor& acceptor);

// Keeps any other socket from binding the same address and port, even one that asks to
// share it: SO_EXCLUSIVEADDRUSE on Windows. POSIX refuses such binds already.
void ClaimPortExclusively(asio::ip::tcp::acceptor& acceptor);
void ClaimPortExclusively(asio::ip::udp::socket& socket);

// Windows turns an ICMP "port unreachable" for an earlier answer into an error on a later
// receive ("connection reset"); that is switched off (SIO_UDP_CONNRESET). POSIX reports
// nothing of the kind on an unconnected socket.
void IgnorePortUnreachable(asio::ip::udp::socket& socket);

}  // namespace lorvane
