#include "report/progress.h"

#include "platform/console.h"
#include "report/texts.h"
#include "text/format.h"

namespace lorvane {

namespace {

constexpr int64_t kBarWidth = 20;
constexpr size_t kRTTWidth = 12;

}  // namespace

std::string formatProgressBar(std::string_view label, int64_t seq, int64_t total, Duration rtt,
                              bool lost, bool colour) {
  double share = static_cast<double>(seq) / static_cast<double>(total) * kBarWidth;
  if (!(share <= kBarWidth)) share = kBarWidth;  // also catches a zero total
  if (share < 0) share = 0;
  const auto fill = static_cast<int64_t>(share);
  std::string bar(static_cast<size_t>(fill), '=');
  if (fill < kBarWidth) bar.append(">").append(static_cast<size_t>(kBarWidth - 1 - fill), ' ');

  std::string rttText;
  if (lost && colour) {
    // The escape sequences take no room on the screen: pad the visible marker to the field.
    rttText = std::string(texts::kRed) + std::string(texts::kLossMarker) +
              std::string(texts::kReset) +
              std::string(kRTTWidth - CodePointCount(texts::kLossMarker), ' ');
  } else if (lost) {
    rttText = texts::kLossMarker;
  } else {
    rttText = FormatText(texts::kProgressRTT, durationToMs(rtt));
  }
  std::string out = FormatText(texts::kProgressLine, label, bar, seq, total, rttText);
  if (seq == total) out.push_back('\n');
  return out;
}

void printProgressBar(std::string_view label, int64_t seq, int64_t total, Duration rtt, bool lost,
                      bool colour) {
  WriteStdout(formatProgressBar(label, seq, total, rtt, lost, colour));
}

}  // namespace lorvane
