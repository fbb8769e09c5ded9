#include "report/banner.h"

#include "config/hosts.h"
#include "platform/build_target.h"
#include "platform/console.h"
#include "report/texts.h"
#include "text/format.h"

namespace lorvane {

namespace {

constexpr size_t kRuleWidth = 66;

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

}  // namespace lorvane
