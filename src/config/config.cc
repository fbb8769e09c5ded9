#include "config/config.h"

#include <cstdlib>

#include "config/config_file.h"
#include "config/hosts.h"
#include "config/options.h"
#include "config/settle.h"
#include "config/vpn.h"
#include "platform/console.h"
#include "platform/executable.h"
#include "protocol/ports.h"

namespace lorvane {

namespace {

constexpr int64_t kDefaultTCPPort = DefaultTCPPort;
constexpr int64_t kDefaultUDPPort = DefaultUDPPort;
constexpr int64_t kDefaultPacketCount = 100;
constexpr int64_t kDefaultPacketRate = 10;
constexpr int64_t kDefaultTimeoutMS = 1000;

std::string unknownPresetMessage(const std::string& name) {
  return "неизвестный пресет '" + name + "'. Доступные пресеты: rdgate (интернет), ovpn (VPN)";
}

int64_t positiveOr(int64_t value, int64_t fallback) { return value > 0 ? value : fallback; }

}  // namespace

Config DefaultConfig() {
  Config c;
  c.Server = std::string(PublicServerHost);
  c.ConnectionMode = "rdgate";
  c.TCPPort = kDefaultTCPPort;
  c.UDPPort = kDefaultUDPPort;
  c.PacketCount = kDefaultPacketCount;
  c.PacketRate = kDefaultPacketRate;
  c.TimeoutMS = kDefaultTimeoutMS;
  c.Gateway = std::string(GatewayHost);
  const PresetConfig public_server{std::string(PublicServerHost), kDefaultTCPPort,
                                   kDefaultUDPPort};
  c.Presets = {
      {"lorvane", public_server},
      {"rdgate", public_server},
      {"ovpn", {std::string(VPNServerHost), kDefaultTCPPort, kDefaultUDPPort}},
  };
  return c;
}

std::string InferConnectionMode(std::string_view server) {
  const bool inside_vpn = server.find("local") != std::string_view::npos ||
                          server.find(VPNServiceDomain) != std::string_view::npos;
  return inside_vpn ? "ovpn" : "rdgate";
}

std::expected<Config, std::string> SettleConfig(Config record, const OptionValues& options,
                                                const std::function<bool()>& vpn_connected) {
  const PresetConfig* preset = nullptr;
  if (!options.Preset.empty()) {
    const auto it = record.Presets.find(options.Preset);
    if (it == record.Presets.end()) return std::unexpected(unknownPresetMessage(options.Preset));
    preset = &it->second;
    record.ConnectionMode = options.Preset;
    record.Server = preset->Server;
  } else if (!options.Server.empty()) {
    record.Server = options.Server;
    record.ConnectionMode = InferConnectionMode(options.Server);
  } else if (vpn_connected()) {
    record.ConnectionMode = "ovpn";
    record.Server = std::string(VPNServerHost);
  } else {
    record.ConnectionMode = "rdgate";
    record.Server = std::string(PublicServerHost);
  }
  // An explicit server replaces a preset's; the mode stays the preset's name.
  if (!options.Server.empty()) record.Server = options.Server;

  record.TCPPort = options.TCPPort;
  record.UDPPort = options.UDPPort;
  // Users who pick a preset expect its ports; a port on the command line still decides.
  if (preset != nullptr && preset->TCPPort > 0 && !options.Given.contains("tcp-port")) {
    record.TCPPort = preset->TCPPort;
  }
  if (preset != nullptr && preset->UDPPort > 0 && !options.Given.contains("udp-port")) {
    record.UDPPort = preset->UDPPort;
  }
  record.PacketCount = positiveOr(options.Count, kDefaultPacketCount);
  record.PacketRate = positiveOr(options.Rate, kDefaultPacketRate);
  record.TimeoutMS = positiveOr(options.Timeout, kDefaultTimeoutMS);
  record.SkipICMP = options.NoICMP;
  record.JSONOutput = options.JSON;
  record.Detail = options.Detail;
  return record;
}

std::expected<Config, std::string> LoadConfig(const std::vector<std::string>& args) {
  Config record = DefaultConfig();
  const auto content = ReadFirstConfigFile(ConfigCandidates(ExecutablePath()));
  if (!content) return std::unexpected(content.error());
  if (*content) MergeConfigJSON(record, **content);
  auto options = ParseOptions(args, record);
  if (!options) {
    WriteStderr(options.error().Text);
    std::exit(options.error().Status);
  }
  return SettleConfig(std::move(record), *options, CheckIfVPNConnected);
}

}  // namespace lorvane
