// RunUDP: the UDP echo probe. On one connected UDP socket it sends `count` probe packets at
// `rate` per second without waiting for echoes, while a receiver thread that it starts and
// joins matches echoes to packets by sequence number; it returns loss, round trips and
// reordering as a Stats record, failures included. Separate calls share nothing.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/duration.h"
#include "metrics/stats.h"
#include "probes/progress.h"

namespace lorvane {

// count <= 0 means 100 packets, rate <= 0 means 10 per second; `timeout` bounds each send
// and is the wait for late echoes after the last packet. `progress` (may be empty) is
// called on the caller's thread right after each send with (seq, count, the latest echo's
// round trip or 0, whether the send failed); never when set-up fails.
//
// Echoes whose sequence number lies outside 1..count still move the highest sequence seen
// (and so the reordering count) but are not kept, so memory stays bounded by count whatever
// the peer sends.
//
// A stop request is looked at before set-up (it then fails like a socket that can't be
// opened) and at the start of each packet, where it ends the sending and skips the final
// wait: the record counts only the packets already sent (Sent). The call always joins its
// receiver before returning.
//
// REQUIRES: timeout > 0.
Stats RunUDP(std::stop_token stop, const std::string& host, int64_t port, int64_t count,
             int64_t rate, Duration timeout, const ProgressFunc& progress);

}  // namespace lorvane
