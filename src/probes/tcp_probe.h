// RunTCP: the TCP echo probe. Over one connection to the echo server it sends `count` probe
// packets at `rate` per second, one at a time, times each until its 64-byte echo is back and
// folds the outcome, failures included, into a Stats record. Runs wholly on the caller's
// thread; separate calls share nothing and may run at once.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/duration.h"
#include "metrics/stats.h"
#include "probes/progress.h"

namespace lorvane {

// count <= 0 means 100 packets, rate <= 0 means 10 per second. `timeout` bounds each write
// and each read. `progress` (may be empty) is called once per packet with (seq, count, rtt,
// false) for an echo and (seq, count, 0, true) for a lost packet; never when the connection
// can't be made.
//
// An echo counts only when it carries the packet's own sequence number and time stamp; the
// round trip is timed on the monotonic clock from the packet's start. The echo stream stays
// in step: echo bytes that come after their packet's deadline are still owed and are read
// before the next packet's echo, within that packet's timeout.
//
// Once the server has closed or reset the connection (right after accepting it too), the
// packets not yet sent are lost at once (a call each, without pacing) and the record's
// message says that the server closed the connection.
//
// A stop request is looked at before connecting (it then fails like a connect) and at the
// start of each packet, where it ends the probe: the record counts only the packets already
// started (Sent). An operation under way finishes or meets its own deadline.
//
// REQUIRES: timeout > 0.
Stats RunTCP(std::stop_token stop, const std::string& host, int64_t port, int64_t count,
             int64_t rate, Duration timeout, const ProgressFunc& progress);

}  // namespace lorvane
