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

TEST(ProgressBar, MatchesGoldenFile) {
  // Each line of the file is one call's output with CR, ESC and LF spelled out, then "|".
  struct Case {
    const char* label;
    int64_t seq, total;
    Duration rtt;
    bool lost, colour;
  };
  const Case cases[] = {
      {"TCP Echo", 1, 100, Duration(12'345'678), false, false},  // fill 0
      {"TCP Echo", 5, 100, Duration(999), false, false},         // fill 1; 0.0 ms
      {"UDP Echo", 3, 7, Duration(100'000'000), false, false},   // fill 8
      {"UDP Echo", 99, 100, Duration(0), true, false},           // plain marker, 6 spaces
      {"UDP Echo", 100, 100, Duration(1'234'567), false, false}, // full bar, line ends
      {"TCP Echo", 7, 1000, Duration(5'000'000), false, false},  // total wider than its field
      {"TCP Echo", 1000, 1000, Duration(0), true, false},
      {"UDP Echo", 2, 3, Duration(0), true, true},               // coloured marker, 6 spaces
      {"UDP Echo", 3, 3, Duration(12'345'678), false, true},     // colour only on the marker
      {"Длинная метка", 1, 1, Duration(1'500'000'000), false, false},
  };
  std::string text;
  for (const Case& c : cases) {
    std::string line = formatProgressBar(c.label, c.seq, c.total, c.rtt, c.lost, c.colour);
    if (!c.colour) {
      EXPECT_EQ(line.find('\033'), std::string::npos);
    }
    EXPECT_EQ(line.ends_with('\n'), c.seq == c.total) << c.seq << "/" << c.total;
    std::string visible = Visible(line);
    if (visible.ends_with('\n')) visible.replace(visible.size() - 1, 1, "\\n");
    text += visible + "|\n";
  }
  EXPECT_GOLDEN("report/testdata/progress.txt", text);
}

TEST(ProgressBar, EveryRedrawCoversThePreviousOne) {
  // Visible width: escape sequences take no room on the console.
  const auto width = [](std::string s) {
    for (size_t at; (at = s.find('\033')) != std::string::npos;) s.erase(at, s.find('m', at) - at + 1);
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 && c != '\r' && c != '\n';
    return n;
  };
  for (bool colour : {false, true}) {
    const size_t measured = width(formatProgressBar("UDP Echo", 4, 100, Duration(123'456'789), false, colour));
    const size_t lost = width(formatProgressBar("UDP Echo", 5, 100, Duration(0), true, colour));
    EXPECT_EQ(measured, lost) << "colour " << colour;
  }
}

TEST(ProgressBar, FillIsTwentyTimesSeqOverTotal) {
  for (int64_t total : {1, 3, 7, 100, 1000}) {
    for (int64_t seq = 1; seq <= total; ++seq) {
      const std::string line = formatProgressBar("X", seq, total, Duration(0), false, false);
      const size_t open = line.find('[');
      const std::string bar = line.substr(open + 1, 20);
      const int64_t fill = 20 * seq / total;
      std::string want(static_cast<size_t>(fill), '=');
      if (fill < 20) want.append(1, '>').append(static_cast<size_t>(19 - fill), ' ');
      ASSERT_EQ(bar, want) << seq << "/" << total;
      ASSERT_EQ(line[open + 21], ']');
    }
  }
}

}  // namespace
}  // namespace lorvane
