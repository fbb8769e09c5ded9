// RunUDP: the UDP echo probe. On one connected UDP socket it sends `count` probe packets at
// `rate` per second without waiting for echoes, while a receiver thread that it starts and
// joins matches echoes to packets by sequence number; it returns loss, round trips and
// reordering as a Stats record, failures included. Separate calls share nothing.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "metrics/directions.h"
#include "metrics/stats.h"
#include "probes/progress.h"

namespace lorvane {

// count <= 0 means 100 packets, rate <= 0 means 10 per second; `timeout` bounds each send
// and the wait for late echoes after the last packet, which ends as soon as every packet
// has its echo. `progress` (may be empty) is
// called on the caller's thread right after each send with (seq, count, the latest echo's
// round trip or 0, whether the send failed); never when set-up fails.
//
// An echo counts only when its sequence number is that of a packet sent and its time stamp
// exactly the one written into that packet; anything else is dropped and counted nowhere, so
// memory stays bounded by count whatever the peer sends. Round trips run on the monotonic
// clock from each packet's send. When the system reports the server's port unreachable
// (an ICMP "port unreachable" turned into a socket error), the record's PortRefused is set.
//
// A stop request is looked at before set-up (it then fails like a socket that can't be
// opened) and at the start of each packet, where it ends the sending and skips the final
// wait: the record counts only the packets already sent (Sent). The call always joins its
// receiver before returning.
//
// REQUIRES: timeout > 0.
Stats RunUDP(std::stop_token stop, const std::string& host, int64_t port, int64_t count,
             int64_t rate, Duration timeout, const ProgressFunc& progress);

// The same probe, with what it saw of each packet: Echoes[i] is sequence number i + 1, one
// entry per packet sent (none when set-up failed), for SplitByDirection.
struct UDPRun {
  lorvane::Stats Stats;
  std::vector<EchoRecord> Echoes;
};
UDPRun RunUDPWithEchoes(std::stop_token stop, const std::string& host, int64_t port,
                        int64_t count, int64_t rate, Duration timeout,
                        const ProgressFunc& progress);

}  // namespace lorvane
