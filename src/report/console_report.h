// The final console report: the technical table, the verdict block, the numbered issue
// list and, with -detail, the detail section. Each print* writes its format* text to standard output in one write, ignoring
// errors; with colour off the text holds no escape character. Call from the driver's thread.
#pragma once

#include <optional>
#include <string>

#include "diagnostics/analyze.h"
#include "report/report.h"

namespace lorvane {

// Per-protocol statistics for technical staff; the ICMP row only when ICMP ran.
std::string formatTechnicalSummary(const FullReport& report, bool colour);
void printTechnicalSummary(const FullReport& report, bool colour);

// The overall verdict and its message in plain words.
std::string formatUserVerdict(const FullReport& report, bool colour);
void printUserVerdict(const FullReport& report, bool colour);

// The numbered issues with causes and actions; nothing at all when the summary is absent or
// holds no issue.
std::string formatTroubleshooting(const std::optional<DiagnosticSummary>& summary, bool colour);
void printTroubleshooting(const std::optional<DiagnosticSummary>& summary, bool colour);

// The detail section (-detail), printed after the issue list: UDP loss and jitter by
// direction (or why the direction can't be told), duplicated answers, the RD Gateway check
// and the conclusions.
std::string formatDetail(const DetailReport& detail, bool colour);
void printDetail(const DetailReport& detail, bool colour);

}  // namespace lorvane
