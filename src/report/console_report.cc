#include "report/console_report.h"

#include <string_view>

#include "platform/console.h"
#include "report/texts.h"
#include "text/format.h"

namespace lorvane {

namespace {

const std::string kLongRule = std::string(66, '-') + "\n";

std::string tableRow(const std::string_view (&cells)[6]) {
  return FormatText(texts::kTableRow, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]);
}

std::string statsRow(std::string_view label, const std::optional<Stats>& s) {
  if (!s) {
    const std::string_view absent[6] = {label,             texts::kCellAbsent,
                                        texts::kCellAbsent, texts::kCellAbsent,
                                        texts::kCellAbsent, texts::kCellAbsentCount};
    return tableRow(absent);
  }
  const std::string loss = FormatText(texts::kCellLoss, s->Lost, s->Sent, s->LossPercent);
  const std::string rtt = FormatText(texts::kCellRTT, durationToMs(s->MinRTT),
                                     durationToMs(s->AvgRTT), durationToMs(s->MaxRTT));
  const std::string median = FormatText(texts::kCellMs, durationToMs(s->MedianRTT));
  const std::string jitter = FormatText(texts::kCellMs, durationToMs(s->Jitter));
  const std::string reordered = std::to_string(s->OutOfOrder);
  const std::string_view cells[6] = {label, loss, rtt, median, jitter, reordered};
  return tableRow(cells);
}

struct Styled {
  std::string_view text;
  std::string_view colour;  // empty: none
};

Styled badge(const std::string& severity) {
  if (severity == "OK") return {texts::kBadgeOK, texts::kGreen};
  if (severity == "INFO") return {texts::kBadgeInfo, texts::kCyan};
  if (severity == "WARNING") return {texts::kBadgeWarning, texts::kYellow};
  if (severity == "CRITICAL") return {texts::kBadgeCritical, texts::kRed};
  return {};
}

Styled verdictTitle(const std::string& verdict) {
  if (verdict == VerdictExcellent) return {texts::kTitleExcellent, texts::kGreen};
  if (verdict == VerdictFair) return {texts::kTitleFair, texts::kYellow};
  return {texts::kTitlePoor, texts::kRed};  // "POOR" and anything unexpected
}

std::string paint(std::string_view text, std::string_view colour, bool on) {
  if (!on || colour.empty()) return std::string(text);
  return std::string(colour) + std::string(text) + std::string(texts::kReset);
}

}  // namespace

std::string formatTechnicalSummary(const FullReport& report, bool colour) {
  std::string out = kLongRule;
  out.append(paint(texts::kSummaryTitle, texts::kBold, colour)).push_back('\n');
  out.append(kLongRule);
  out.append(tableRow(texts::kTableHeader));
  out.append(texts::kTableRule).push_back('\n');
  if (report.ICMP) out.append(statsRow("ICMP", report.ICMP));
  out.append(statsRow("TCP", report.TCP));
  out.append(statsRow("UDP", report.UDP));
  out.append(kLongRule);
  return out;
}

void printTechnicalSummary(const FullReport& report, bool colour) {
  WriteStdout(formatTechnicalSummary(report, colour));
}

std::string formatUserVerdict(const FullReport& report, bool colour) {
  const Styled title = verdictTitle(report.OverallVerdict);
  std::string out = "\n";
  out.append(paint(title.text, title.colour, colour)).push_back('\n');
  out.append(paint("   " + report.VerdictMessage, title.colour, colour)).push_back('\n');
  out.push_back('\n');
  return out;
}

void printUserVerdict(const FullReport& report, bool colour) {
  WriteStdout(formatUserVerdict(report, colour));
}

std::string formatTroubleshooting(const std::optional<DiagnosticSummary>& summary, bool colour) {
  if (!summary || summary->Issues.empty()) return "";
  std::string out = paint(texts::kIssuesHeading, texts::kBold, colour) + "\n";
  out.append(kLongRule);
  int64_t number = 0;
  for (const Issue& issue : summary->Issues) {
    const Styled b = badge(issue.Severity);
    out.append(FormatText(texts::kIssueLine, ++number, paint(b.text, b.colour, colour),
                          issue.Title));
    out.append(FormatText(texts::kIssueCause, issue.Details));
    if (!issue.Actions.empty()) {
      out.append(texts::kIssueActions);
      for (const std::string& action : issue.Actions) {
        out.append(FormatText(texts::kIssueAction, action));
      }
    }
    out.push_back('\n');
  }
  out.append(kLongRule);
  return out;
}

void printTroubleshooting(const std::optional<DiagnosticSummary>& summary, bool colour) {
  WriteStdout(formatTroubleshooting(summary, colour));
}

namespace {

std::string detailRow(std::string_view label, std::string_view value) {
  return FormatText(texts::kDetailRow, label, value);
}

std::string lossCell(int64_t lost, int64_t sent) {
  return FormatText(texts::kCellLoss, lost, sent, PercentLost(sent, sent - lost));
}

std::string gatewayCell(const std::optional<GatewayCheck>& g) {
  if (!g) return std::string(texts::kDetailGatewayNotChecked);
  std::string out =
      FormatText(texts::kDetailGatewayResult, g->Host, g->Port, g->Successes, g->Attempts);
  std::string times;
  for (const Duration t : g->ConnectTimes) {
    if (!times.empty()) times.append(" / ");
    times.append(FixedDecimals(durationToMs(t), 1));
  }
  if (!times.empty()) out += FormatText(texts::kDetailGatewayTimes, times);
  if (!g->Error.empty()) out += FormatText(texts::kDetailGatewayError, g->Error);
  return out;
}

}  // namespace

std::string formatDetail(const DetailReport& detail, bool colour) {
  const UDPDirections& u = detail.UDP;
  std::string out = "\n";
  out.append(paint(texts::kDetailHeading, texts::kBold, colour)).push_back('\n');
  out.append(kLongRule);
  if (u.Stamped) {
    out.append(detailRow(texts::kDetailLostToServer, lossCell(u.LostToServer, u.Sent)));
    out.append(detailRow(texts::kDetailLostFromServer, lossCell(u.LostFromServer, u.Sent)));
    out.append(detailRow(texts::kDetailLostUnknown, lossCell(u.LostUnknown, u.Sent)));
    out.append(detailRow(texts::kDetailJitterToServer,
                         FormatText(texts::kCellMs, durationToMs(u.JitterToServer))));
    out.append(detailRow(texts::kDetailJitterFromServer,
                         FormatText(texts::kCellMs, durationToMs(u.JitterFromServer))));
  } else {
    out.append(detailRow(texts::kDetailDirections,
                         u.Answered == 0 ? texts::kDetailNoAnswers : texts::kDetailNoStamps));
  }
  out.append(detailRow(texts::kDetailDuplicates, std::to_string(u.Duplicates)));
  out.append(detailRow(texts::kDetailGateway, gatewayCell(detail.Gateway)));
  if (!detail.Conclusions.empty()) {
    out.push_back('\n');
    out.append(texts::kDetailConclusions);
    for (const std::string& c : detail.Conclusions) out.append(FormatText(texts::kIssueAction, c));
  }
  out.append(kLongRule);
  return out;
}

void printDetail(const DetailReport& detail, bool colour) {
  WriteStdout(formatDetail(detail, colour));
}

}  // namespace lorvane
