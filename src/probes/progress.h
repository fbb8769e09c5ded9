// ProgressFunc: the per-packet callback of the TCP and UDP echo probes. A probe calls it
// once per packet, in increasing seq order, on the probe's calling thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/duration.h"

namespace lorvane {

// seq counts from 1; total is the probe's packet count after normalising; rtt is a round
// trip or 0; lost marks the packet as lost (TCP) or its send as failed (UDP).
using ProgressFunc = std::function<void(int64_t seq, int64_t total, Duration rtt, bool lost)>;

}  // namespace lorvane
