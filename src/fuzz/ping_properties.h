// What every reading of a ping utility's output must give, whatever bytes the utility
// printed: used by the targets of both readers. Pure; thread-safe.
#pragma once

#include <string_view>

#include "platform/ping_dialect.h"

namespace lorvane::fuzz {

// Reads `output` with the reader of `dialect`, then as the ICMP probe's record of a run
// that ended well, and aborts when the figures don't hold together: a reader that returns
// false leaves its record unchanged; one that returns true gives 0 <= received <= sent,
// lost = sent - received, a loss percentage from 0 to 100 within one point of the counts'
// share, and round trips, when there are any, with min <= avg <= max, none negative.
void CheckPingReading(PingDialect dialect, std::string_view output);

}  // namespace lorvane::fuzz
