// The run's overall verdict, judged from the UDP echo flow (and TCP only to tell a blocked
// UDP path from an unreachable server). Its thresholds are the echo verdict's, in
// metrics/quality.h; its messages are in report/texts.h. Pure; call on the thread that owns
// the report.
#pragma once

#include "report/report.h"

namespace lorvane {

// Sets OverallVerdict and VerdictMessage from the report's TCP and UDP records; reads
// nothing else. Whenever UDP has replies the verdict equals the UDP record's own.
void evaluateOverallVerdict(FullReport& report);

// After a failed name lookup, when no probe ran: "POOR" with the DNS message.
void setDNSFailureVerdict(FullReport& report);

}  // namespace lorvane
