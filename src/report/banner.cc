#include "report/banner.h"

#include "config/hosts.h"
#include "platform/build_target.h"
#include "platform/console.h"
#include "report/texts.h"
#include "text/format.h"

namespace lorvane {

namespace {

constexpr size_t kRuleWidth = 66;
constexpr int64_t kBarWidth = 20;
constexpr size_t kRTTWidth = 12;

}  // namespace

std::string formatBanner(const Config& config, bool colour) {
  const std::string doubleRule(kRuleWidth, '=');
  std::string out;
  const auto line = [&](std::string_view prefix, std::string_view text) {
    if (colour) out.append(prefix);
    out.append(text);
    if (colour) out.append(texts::kReset);
    out.push_back('\n');
  };
  line(texts::kCyan, doubleRule);
  line(std::string(texts::kBold) + std::string(texts::kCyan), texts::kBannerTitle);
  line(texts::kCyan, doubleRule);

  // Only the exact "ovpn" names the tunnel; "rdgate" and any preset name mean the internet.
  std::string mode(texts::kModeOpenVPN);
  if (config.ConnectionMode != "ovpn") {
    mode = std::string(texts::kModeGatewayHead) + std::string(GatewayHost) +
           std::string(texts::kModeGatewayTail);
  }
  // 256 bytes per packet on the wire, in kilobytes of 1024 bytes.
  const double kilobytes = static_cast<double>(config.PacketCount) * 256.0 * (1.0 / 1024);
  out.append(FormatText(texts::kBannerMode, mode));
  out.append(FormatText(texts::kBannerServer, config.Server, config.TCPPort, config.UDPPort));
  out.append(FormatText(texts::kBannerParameters, config.PacketCount, kilobytes,
                        config.PacketRate));
  out.append(FormatText(texts::kBannerPlatform, BuildOSName(), BuildArchName()));
  out.append(kRuleWidth, '-').push_back('\n');
  return out;
}

void printBanner(const Config& config, bool colour) { WriteStdout(formatBanner(config, colour)); }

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
