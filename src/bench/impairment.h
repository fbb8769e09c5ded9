// The impairment schedule of lorvane-relay: which probe datagram it drops, how long it holds
// each one back and which ones it holds back long enough to land behind later ones, and the
// delay of each TCP chunk. Everything follows from the settings and the item's number alone,
// so one random start always gives the same schedule, whatever the timing of the run.
// Plain values and pure functions; thread-safe.
#pragma once

#include <cstdint>

#include "platform/duration.h"

namespace lorvane {

struct ImpairmentSettings {
  Duration Delay{0};          // every forwarded probe datagram waits this long...
  Duration Jitter{0};         // ...plus or minus up to this much, evenly spread
  double LossPercent = 0;     // probe datagrams dropped, 0 to 100
  double ReorderPercent = 0;  // probe datagrams held back by ReorderHold on top of the delay
  Duration ReorderHold{0};    // longer than the sending interval, so that they fall behind
  Duration TCPDelay{0};       // every TCP chunk from the client waits this long...
  Duration TCPJitter{0};      // ...plus or minus up to this much (order is always kept)
  uint64_t RandomStart = 1;   // the generator's state before the first draw
};

struct DatagramPlan {
  bool Dropped = false;
  bool HeldBack = false;  // one of the ReorderPercent
  Duration Delay{0};      // from arrival to forwarding; 0 for a dropped datagram
};

// The plan for the probe datagram numbered `index` (0 for the first the relay sees).
DatagramPlan PlanDatagram(const ImpairmentSettings& settings, uint64_t index);

// The delay of the TCP chunk numbered `index` across all connections (0 for the first).
// The relay never forwards a chunk before an earlier one of its connection.
Duration PlanTCPChunk(const ImpairmentSettings& settings, uint64_t index);

}  // namespace lorvane
