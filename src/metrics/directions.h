// Loss and delay variation by direction: what the echo server's stamps
// (protocol/echo_stamp.h) tell about each packet of a UDP echo flow, summed up as which way
// the lost packets went missing and how the delay varied on the way to the server and on the
// way back. Plain values; the function is pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/duration.h"
#include "protocol/echo_stamp.h"

namespace lorvane {

// One packet of the flow as the UDP probe saw it.
struct EchoRecord {
  int64_t SentStamp = 0;  // the time stamp written into it: client's wall clock, nanoseconds
  int64_t Echoes = 0;     // accepted echoes; more than one means duplicates
  Duration RTT{0};        // of the echo kept (the last one), when Echoes > 0
  std::optional<EchoStamp> Stamp;  // of that same echo, when it carried one
};

struct UDPDirections {
  // Some echo carried the server's stamp; without any, every lost packet's direction is
  // unknown and both jitters are 0.
  bool Stamped = false;
  int64_t Sent = 0;
  int64_t Answered = 0;        // packets with at least one echo
  int64_t LostToServer = 0;    // the server's window says it never arrived
  int64_t LostFromServer = 0;  // the server received it; its answer never came back
  int64_t LostUnknown = 0;     // no later answer's window covers it
  Duration JitterToServer{0};    // of the one-way delays client -> server, in packet order
  Duration JitterFromServer{0};  // of the one-way delays server -> client
  int64_t Duplicates = 0;        // echoes beyond the first of each packet

  bool operator==(const UDPDirections&) const = default;
};

// `packets[i]` is the packet with sequence number i + 1. A lost packet counts as received
// by the server when any later answer's window says so, else as lost on the way there when
// a later answer's window covers it. The one-way delays carry the offset between the two
// clocks, which their variation cancels out: the to-server delay is the server's receive
// time minus the packet's time stamp, the from-server delay the round trip minus that.
UDPDirections SplitByDirection(std::span<const EchoRecord> packets);

}  // namespace lorvane
