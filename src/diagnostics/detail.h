// ConcludeDetail: the short Russian conclusions of the detail section (the -detail option):
// which way the UDP loss and delay variation go, duplicated answers, and whether the RD
// Gateway accepts connections. The texts sit at the top of detail.cc, the jitter threshold
// in metrics/quality.h. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "metrics/directions.h"
#include "probes/gateway_check.h"

namespace lorvane {

// One conclusion per finding, in this order: no answers or the server's stamps missing, or
// else loss on the
// way to the server, loss on the way back, loss of unknown direction, delay variation on
// the way to the server, on the way back (each above HighJitterAbove), or a clean flow when
// none of these; then duplicated answers; then the gateway, unless it was not checked.
std::vector<std::string> ConcludeDetail(const UDPDirections& udp,
                                        const std::optional<GatewayCheck>& gateway);

}  // namespace lorvane
