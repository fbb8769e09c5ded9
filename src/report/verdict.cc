#include "report/verdict.h"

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
  const double loss = udp->LossPercent;
  const double jitter = wholeMillis(udp->Jitter);  // 19.9 ms counts as 19
  if (loss == 0.0 && jitter < 20) {
    set(VerdictExcellent, std::string(texts::kVerdictExcellent));
  } else if (loss <= 2.0 && jitter <= 50) {
    set(VerdictFair, std::string(texts::kVerdictFair));
  } else {
    set(VerdictPoor, FormatText(texts::kVerdictPoor, loss, jitter));
  }
}

void setDNSFailureVerdict(FullReport& report) {
  report.OverallVerdict = VerdictPoor;
  report.VerdictMessage = std::string(texts::kVerdictDNSFailure);
}

}  // namespace lorvane
