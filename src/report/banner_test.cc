#include "report/banner.h"

#include <gtest/gtest.h>

#include "config/hosts.h"
#include "testing/golden.h"

namespace lorvane {
namespace {

using test_support::Visible;
using test_support::WithoutBuildNames;

Config config(const char* mode, int64_t count, int64_t rate) {
  Config c;
  c.Server = "rdp.example.com";
  c.ConnectionMode = mode;
  c.TCPPort = 38080;
  c.UDPPort = 38081;
  c.PacketCount = count;
  c.PacketRate = rate;
  return c;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

TEST(Banner, MatchesGoldenFiles) {
  struct Case {
    const char* file;
    Config config;
    bool colour;
  };
  const Case cases[] = {
      {"banner_rdgate.txt", config("rdgate", 100, 10), false},
      {"banner_ovpn_colour.txt", config("ovpn", 100, 10), true},
      {"banner_preset.txt", config("office", 50, 20), false},
  };
  for (const Case& c : cases) {
    const std::string text = formatBanner(c.config, c.colour);
    if (!c.colour) {
      EXPECT_EQ(text.find('\033'), std::string::npos) << c.file;
    }
    EXPECT_GOLDEN(std::string("report/testdata/") + c.file, WithoutBuildNames(Visible(text)));
  }
}

TEST(Banner, OnlyTheExactOvpnModeNamesTheTunnel) {
  const std::string internet = " 📡 Режим сети:  🌐 Интернет / RD Gateway " +
                               std::string(GatewayHost) + " (без VPN)";
  const std::string tunnel = " 📡 Режим сети:  🔐 Корпоративная сеть OpenVPN (туннель)";
  struct Case {
    const char* mode;
    const std::string& want;
  };
  const Case cases[] = {{"ovpn", tunnel},     {"rdgate", internet}, {"lorvane", internet},
                        {"office", internet}, {"OVPN", internet},   {"", internet}};
  for (const Case& c : cases) {
    EXPECT_EQ(lines(formatBanner(config(c.mode, 100, 10), false)).at(3), c.want) << c.mode;
  }
}

TEST(Banner, ParametersLineEstimatesTrafficInKilobytes) {
  struct Case {
    int64_t count, rate;
    const char* want;
  };
  const Case cases[] = {
      {100, 10, " 📦 Параметры:   100 пакетов по 64 байта (~25.0 КБ трафика), 10 пак/сек"},
      {50, 10, " 📦 Параметры:   50 пакетов по 64 байта (~12.5 КБ трафика), 10 пак/сек"},
      {10, 5, " 📦 Параметры:   10 пакетов по 64 байта (~2.5 КБ трафика), 5 пак/сек"},
      {1, 1, " 📦 Параметры:   1 пакетов по 64 байта (~0.2 КБ трафика), 1 пак/сек"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(formatBanner(config("rdgate", c.count, c.rate), false)).at(5), c.want);
  }
}

}  // namespace
}  // namespace lorvane
