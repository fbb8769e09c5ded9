// UDPRelay: a loopback UDP relay between one client and a server for the tests of the
// one-way figures. It drops, delays or duplicates the datagrams of each direction by their
// number in that direction, so that a test impairs exactly one way. It runs on a thread of
// its own; create and destroy it from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <asio/ip/udp.hpp>

#include "platform/duration.h"

namespace lorvane {

// What happens to one direction's datagrams, counted from 1 in the order they reach the
// relay.
struct RelayDirection {
  std::set<int64_t> drop{};       // never forwarded
  std::set<int64_t> duplicate{};  // forwarded twice
  // The n-th datagram waits delays[(n - 1) % size] before it goes on; empty: none.
  std::vector<Duration> delays{};
};

struct RelayPlan {
  RelayDirection toServer{};
  RelayDirection fromServer{};
};

class UDPRelay {
 public:
  // Listens on 127.0.0.1 (a port the system picks) and forwards to `server`; answers go to
  // the address that sent last.
  UDPRelay(const asio::ip::udp::endpoint& server, RelayPlan plan);
  ~UDPRelay();  // stops the relay and joins its thread
  UDPRelay(const UDPRelay&) = delete;
  UDPRelay& operator=(const UDPRelay&) = delete;

  uint16_t Port() const { return port_; }

  struct State;  // defined in the .cc

 private:
  std::unique_ptr<State> state_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace lorvane
