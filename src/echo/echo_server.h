// The echo server behind lorvane-diag's TCP and UDP probes: TCP connections get back every
// byte they send, UDP probe packets get back a marked copy, under limits that keep one
// client (or a spoofed flood) from denying service to the others or using the server as a
// reflector. Everything runs on one asio::io_context; the server's sockets and connections
// are used only from the thread that runs it. ReadEchoCounters may be called from any thread.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "echo/udp_policy.h"
#include "platform/duration.h"
#include "protocol/ports.h"

namespace lorvane {

struct EchoSettings {
  // Addresses to listen on, as text. Empty means every IPv4 and IPv6 address ("0.0.0.0"
  // and "::"; a host without IPv6 then listens on IPv4 alone). IPv6 sockets are IPv6-only.
  std::vector<std::string> ListenAddresses{};
  uint16_t TCPPort = DefaultTCPPort;  // 0: a free port chosen by the system
  uint16_t UDPPort = DefaultUDPPort;  // 0: a free port chosen by the system
  // When all are taken, a newcomer from a network with fewer connections than the network
  // that holds most takes the place of that network's oldest connection.
  int64_t MaxConnections = 4096;
  // From one address (see LimitKey): an office's users share one NAT address, and a
  // diagnostic holds its connection for 10 to 100 s.
  int64_t MaxConnectionsPerAddress = 64;
  // From one network (see NetworkKey: an IPv4 /24, an IPv6 /48), so that no one network
  // holds more than a sixteenth of the connections.
  int64_t MaxConnectionsPerNetwork = 256;
  // A diagnostic sends a packet at least every 2 s (every 100 ms at its default rate, or
  // one timeout of 1 s plus the write after a lost echo).
  Duration IdleTimeout = std::chrono::seconds(10);       // the client sent nothing
  Duration WriteTimeout = std::chrono::seconds(5);       // an echo not taken by the client
  // 100 packets at 10 per second take 10 s; even if every echo took the client's whole
  // default timeout of 1 s, 100 s.
  Duration MaxConnectionTime = std::chrono::seconds(120);
  // Kernel send and receive buffers of each connection, set on the listening socket so
  // that accepted connections have them from the start (Linux doubles the value; the
  // system's minimum holds for smaller values). A client that never reads ties up no more.
  int64_t TCPSocketBuffer = 4096;  // bytes
  RateLimits UDPLimits{};
};

// A snapshot of what the server has done since it started.
struct EchoCounters {
  uint64_t TCPAccepted = 0;
  uint64_t TCPBytesEchoed = 0;
  uint64_t TCPRefusedTotalLimit = 0;    // full, and no network held more than the newcomer's
  uint64_t TCPRefusedAddressLimit = 0;
  uint64_t TCPRefusedNetworkLimit = 0;
  uint64_t TCPEvicted = 0;              // closed to make room for another network's newcomer
  uint64_t TCPClosedIdle = 0;
  uint64_t TCPClosedWriteTimeout = 0;
  uint64_t TCPClosedLifetime = 0;
  uint64_t TCPAcceptErrors = 0;
  uint64_t TCPOpen = 0;  // connections open at the moment of the snapshot
  uint64_t UDPEchoed = 0;
  uint64_t UDPBytesEchoed = 0;
  uint64_t UDPDroppedNotProbe = 0;
  uint64_t UDPDroppedMarked = 0;
  uint64_t UDPDroppedLowPort = 0;
  uint64_t UDPDroppedAddressRate = 0;
  uint64_t UDPDroppedGlobalRate = 0;
  uint64_t UDPSendErrors = 0;  // answers the system would not send (its buffer was full)
};

// Owns the listening sockets and every open connection. Not copyable or movable; its
// sockets are closed by StopEchoServer or, at the latest, when it is destroyed.
struct EchoServer;

struct EchoServerDeleter {
  void operator()(EchoServer* server) const;
};
using EchoServerPtr = std::unique_ptr<EchoServer, EchoServerDeleter>;

// Opens every listening socket and starts accepting and receiving on `io`; the caller runs
// `io`. Fails with a message naming the protocol and address that could not be opened
// (a port in use, an address not on this host).
// REQUIRES: `io` outlives the server; the server is destroyed after `io` stops running.
std::expected<EchoServerPtr, std::string> StartEchoServer(asio::io_context& io,
                                                          const EchoSettings& settings);

// Closes the listening sockets and every connection; `io.run()` then returns once the
// aborted operations have finished. Call on the thread that runs `io` (or post it there).
void StopEchoServer(EchoServer& server);

// The addresses the server listens on, with the ports actually bound.
std::vector<asio::ip::tcp::endpoint> EchoTCPEndpoints(const EchoServer& server);
std::vector<asio::ip::udp::endpoint> EchoUDPEndpoints(const EchoServer& server);

EchoCounters ReadEchoCounters(const EchoServer& server);

// One line for the console: "TCP 0.0.0.0:38080, [::]:38080; UDP 0.0.0.0:38081, [::]:38081".
std::string DescribeEndpoints(const EchoServer& server);

// Every limit in force, as one line for the console: "TCP 4096 connections, ...".
std::string DescribeLimits(const EchoSettings& settings);

// The counters as a few lines of English for the administrator's console.
std::string DescribeCounters(const EchoCounters& counters);

}  // namespace lorvane
