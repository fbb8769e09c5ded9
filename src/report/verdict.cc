#include "report/verdict.h"

#include "metrics/quality.h"
#include "report/texts.h"
#include "text/format.h"

namespace lorvane {

void evaluateOverallVerdict(FullReport& report) {
  const auto set = [&](const char* verdict, std::string message) {
    report.OverallVerdict = verdict;
    report.VerdictMessage = std::move(message);
  };
  const std::optional<Stats>& udp = report.UDP;
  const std::optional<Stats>& tcp = report.TCP;
  if (!udp || udp->Received == 0) {
    if (tcp && tcp->Received >= 1) {
      set(VerdictPoor, std::string(texts::kVerdictUDPBlocked));
    } else {
      set(VerdictPoor, std::string(texts::kVerdictOffline));
    }
    return;
  }
  // The UDP record's own verdict, with the report's messages.
  const VerdictStatus verdict = EchoVerdict(udp->LossPercent, udp->Jitter);
  if (verdict == VerdictExcellent) {
    set(VerdictExcellent, std::string(texts::kVerdictExcellent));
  } else if (verdict == VerdictFair) {
    set(VerdictFair, std::string(texts::kVerdictFair));
  } else {
    // The jitter shown is the one judged, in whole milliseconds (19.9 ms counts as 19).
    set(VerdictPoor, FormatText(texts::kVerdictPoor, udp->LossPercent, wholeMillis(udp->Jitter)));
  }
}

void setDNSFailureVerdict(FullReport& report) {
  report.OverallVerdict = VerdictPoor;
  report.VerdictMessage = std::string(texts::kVerdictDNSFailure);
}

}  // namespace lorvane
