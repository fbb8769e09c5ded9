// Every threshold by which the client judges a measurement, and the judging that reads them:
// the verdict of an echo probe's record (TCP, UDP), which is also the run's overall verdict
// whenever UDP replied, the ICMP probe's verdict, and the limits of the diagnostic rules.
// Change a threshold here and every verdict follows; the texts that quote the numbers sit
// beside their verdicts (quality.cc, report/texts.h, diagnostics/analyze.cc). Pure;
// thread-safe.
#pragma once

#include <cstdint>

#include "metrics/stats.h"
#include "platform/duration.h"

namespace lorvane {

// Loss that a remote desktop still tolerates, in percent, compared exactly on the stored
// double: "FAIR" at most this (echo and ICMP), and above it for UDP the rule
// HIGH_UDP_PACKET_LOSS fires and ICMP_FIREWALLED_NORMAL does not.
inline constexpr double AcceptableLossPercent = 2.0;

// Echo verdict, jitter in whole milliseconds (see wholeMillis): "EXCELLENT" needs no loss
// and jitter below ExcellentJitterBelowMs; "FAIR" needs jitter at most FairJitterMaxMs.
inline constexpr int64_t ExcellentJitterBelowMs = 20;
inline constexpr int64_t FairJitterMaxMs = 50;

// ICMP verdict: "EXCELLENT" needs no loss and an average round trip below this.
inline constexpr Duration ICMPExcellentAvgRTTBelow{20'000'000};

// Diagnostic rules, compared with the stored nanoseconds directly: jitter above
// HighJitterAbove (HIGH_JITTER_BUFFERBLOAT), average round trip above HighLatencyAbove
// (HIGH_LATENCY).
inline constexpr Duration HighJitterAbove{25'000'000};
inline constexpr Duration HighLatencyAbove{100'000'000};

// Jitter in whole milliseconds, the fraction dropped: the unit in which verdicts judge it.
inline double wholeMillis(Duration d) { return static_cast<double>(d.count() / 1'000'000); }

// The echo verdict for a loss and a jitter: "EXCELLENT", "FAIR" or "POOR".
VerdictStatus EchoVerdict(double lossPercent, Duration jitter);

// Sets Verdict and VerdictMsg of an echo probe's record from its Received, LossPercent and
// Jitter; a record without replies is "POOR" whatever its figures.
void JudgeEchoRecord(Stats& s);

// Sets Verdict and VerdictMsg of the ICMP probe's record from its LossPercent and AvgRTT.
void JudgeICMPRecord(Stats& s);

}  // namespace lorvane
