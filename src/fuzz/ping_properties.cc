#include "fuzz/ping_properties.h"

#include <cmath>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "metrics/stats.h"
#include "platform/process.h"
#include "probes/icmp_probe.h"

namespace lorvane::fuzz {

namespace {

void checkFigures(const Stats& s) {
  FUZZ_CHECK(s.Sent > 0);
  FUZZ_CHECK(s.Received >= 0 && s.Received <= s.Sent);
  FUZZ_CHECK(s.Lost == s.Sent - s.Received);
  FUZZ_CHECK(s.LossPercent >= 0 && s.LossPercent <= 100);
  // The utility rounds or truncates its percentage; it stays within a point of the counts'.
  FUZZ_CHECK(std::abs(s.LossPercent * static_cast<double>(s.Sent) -
                      100.0 * static_cast<double>(s.Lost)) < static_cast<double>(s.Sent));
  const Duration zero{0};
  if (s.Received == 0) {
    FUZZ_CHECK(s.MinRTT == zero && s.MaxRTT == zero && s.AvgRTT == zero);
    return;
  }
  FUZZ_CHECK(s.MinRTT >= zero);
  FUZZ_CHECK(s.MinRTT <= s.AvgRTT && s.AvgRTT <= s.MaxRTT);
  FUZZ_CHECK(s.MedianRTT == s.AvgRTT);
}

}  // namespace

void CheckPingReading(PingDialect dialect, std::string_view output) {
  const std::optional<Stats> parsed = dialect == PingDialect::Windows ? parseWindowsPing(output)
                                                                       : parsePosixPing(output);
  const bool read = parsed.has_value();
  if (read) checkFigures(*parsed);

  // The probe's record: the failure record unless the summary was read; never "EXCELLENT"
  // with a loss or with nothing back.
  const ProcessResult run{.Started = true, .ExitStatus = 0, .Output = std::string(output)};
  const Stats record = icmpRecord(dialect, "192.0.2.1", 4, run);
  FUZZ_CHECK(record.Protocol == "ICMP");
  if (!read) {
    FUZZ_CHECK(record.Sent == 4 && record.Lost == 4 && record.LossPercent == 100);
    FUZZ_CHECK(record.Verdict == VerdictPoor);
    return;
  }
  checkFigures(record);
  FUZZ_CHECK(record.Verdict == VerdictExcellent || record.Verdict == VerdictFair ||
             record.Verdict == VerdictPoor);
  if (record.Verdict == VerdictExcellent) {
    FUZZ_CHECK(record.LossPercent == 0 && record.Received > 0);
  }
}

}  // namespace lorvane::fuzz
