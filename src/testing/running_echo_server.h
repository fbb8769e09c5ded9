// RunningServer: lorvane-echo on loopback, on ports the system picks, run by a thread of its
// own, for tests. Create and destroy it from one thread; talk to it through the network.
#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <exception>
#include <thread>

#include "echo/echo_server.h"

namespace lorvane {

struct RunningServer {
  asio::io_context io{1};
  EchoServerPtr server;
  std::thread thread;

  explicit RunningServer(EchoSettings settings) {
    settings.TCPPort = 0;
    settings.UDPPort = 0;
    if (settings.ListenAddresses.empty()) settings.ListenAddresses = {"127.0.0.1", "::1"};
    auto started = StartEchoServer(io, settings);
    if (!started) {
      ADD_FAILURE() << started.error();
      return;
    }
    server = std::move(*started);
    // A failure inside the server's loop is this test's failure, not the end of the suite.
    thread = std::thread([this] {
      try {
        io.run();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the server's loop failed: " << e.what();
      }
    });
  }
  ~RunningServer() {
    if (!server) return;
    asio::post(io, [this] { StopEchoServer(*server); });
    thread.join();
  }

  EchoCounters Counters() const { return ReadEchoCounters(*server); }
  asio::ip::tcp::endpoint TCP(size_t i = 0) const { return EchoTCPEndpoints(*server).at(i); }
  asio::ip::udp::endpoint UDP(size_t i = 0) const { return EchoUDPEndpoints(*server).at(i); }
};

}  // namespace lorvane
