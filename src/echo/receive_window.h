// Which of each UDP flow's recent sequence numbers the echo server has received, for the
// stamp on every answer (protocol/echo_stamp.h). A flow is one source address and port: one
// run of the client. The table is bounded like the rate limiter's: a ReceiveWindows belongs
// to one thread (the server's io_context).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <asio/ip/udp.hpp>

#include "echo/udp_policy.h"
#include "protocol/echo_stamp.h"

namespace lorvane {

struct FlowWindow {
  uint32_t Highest = 0;  // the highest sequence number received
  uint64_t Seen = 0;     // bit i: Highest - i was received
  SteadyTime LastSeen{};
};

struct ReceiveWindows {
  size_t MaxFlows = 65536;
  // A flow silent this long is over (a client sends at least every 2 s); its source port may
  // then start a new run from sequence number 1.
  std::chrono::seconds FlowIdle{10};
  std::unordered_map<asio::ip::udp::endpoint, FlowWindow> Flows{};
  SteadyTime LastSweep{};
};

// Records that `seq` arrived from `from` and returns the window for its answer, ending at
// `seq`. When the table is full and no flow is over, the answer knows only itself (one bit).
// Flows that are over are dropped at most once a second, when the table is full.
// REQUIRES: `now` never goes backwards between calls.
EchoStamp RecordReceipt(ReceiveWindows& windows, const asio::ip::udp::endpoint& from,
                        uint32_t seq, SteadyTime now);

}  // namespace lorvane
