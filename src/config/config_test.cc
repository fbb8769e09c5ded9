#include "config/config.h"

#include <gtest/gtest.h>

#include <limits>

#include "config/config_file.h"
#include "config/hosts.h"
#include "config/options.h"
#include "config/settle.h"

namespace lorvane {
namespace {

const std::string kPublic(PublicServerHost);
const std::string kVPN(VPNServerHost);

TEST(Hosts, VPNServiceDomainIsPartOfVPNServerHost) {
  EXPECT_FALSE(VPNServiceDomain.empty());
  EXPECT_NE(VPNServerHost.find(VPNServiceDomain), std::string_view::npos);
  EXPECT_EQ(InferConnectionMode(VPNServerHost), "ovpn");
}

TEST(DefaultConfig, HoldsTheBuiltInValuesAndThreePresets) {
  const Config c = DefaultConfig();
  EXPECT_EQ(c.Server, kPublic);
  EXPECT_EQ(c.ConnectionMode, "rdgate");
  EXPECT_EQ(c.TCPPort, 38080);
  EXPECT_EQ(c.UDPPort, 38081);
  EXPECT_EQ(c.PacketCount, 100);
  EXPECT_EQ(c.PacketRate, 10);
  EXPECT_EQ(c.TimeoutMS, 1000);
  EXPECT_FALSE(c.SkipICMP);
  EXPECT_FALSE(c.JSONOutput);
  EXPECT_FALSE(c.Detail);
  EXPECT_EQ(c.Gateway, GatewayHost);
  EXPECT_EQ(c.Presets, (std::map<std::string, PresetConfig>{
                           {"lorvane", {kPublic, 38080, 38081}},
                           {"rdgate", {kPublic, 38080, 38081}},
                           {"ovpn", {kVPN, 38080, 38081}},
                       }));
  EXPECT_EQ(c.PacketTimeout(), std::chrono::milliseconds(1000));
}

// The largest timeouts the option parser accepts stay positive and practically endless.
TEST(PacketTimeout, SaturatesWhereNanosecondsWouldOverflow) {
  struct Case {
    int64_t ms;
    Duration expected;
  };
  const Case cases[] = {
      {1, std::chrono::milliseconds(1)},
      {9'223'372'036'854, std::chrono::milliseconds(9'223'372'036'854)},
      {9'223'372'036'855, Duration::max()},
      {std::numeric_limits<int64_t>::max(), Duration::max()},
  };
  for (const Case& c : cases) {
    Config config = DefaultConfig();
    config.TimeoutMS = c.ms;
    EXPECT_EQ(config.PacketTimeout(), c.expected) << c.ms;
  }
  EXPECT_EQ(SaturatingMilliseconds(std::numeric_limits<int64_t>::min()), Duration::min());
}

TEST(InferConnectionMode, LooksForLocalOrTheVPNDomainCaseSensitively) {
  const struct {
    std::string server;
    std::string want;
  } cases[] = {
      {"10.0.0.5", "rdgate"},         {"printer.local", "ovpn"},
      {"localhost", "ovpn"},          {"db.local", "ovpn"},
      {"mylocalbox", "ovpn"},         {"HOST.LOCAL", "rdgate"},
      {kPublic, "rdgate"},            {"x." + std::string(VPNServiceDomain), "ovpn"},
      {std::string(VPNServiceDomain) + ".evil", "ovpn"},
  };
  for (const auto& c : cases) EXPECT_EQ(InferConnectionMode(c.server), c.want) << c.server;
}

struct Settled {
  std::string server, mode;
  int64_t tcp, udp, count, rate, timeout;
  bool asked_vpn;
  bool operator==(const Settled&) const = default;
};

void PrintTo(const Settled& s, std::ostream* os) {
  *os << s.server << " " << s.mode << " tcp=" << s.tcp << " udp=" << s.udp << " count=" << s.count
      << " rate=" << s.rate << " timeout=" << s.timeout << " asked_vpn=" << s.asked_vpn;
}

// The whole settling after config.json, with a VPN check that answers `vpn`.
std::expected<Settled, std::string> settle(const std::string& json,
                                           const std::vector<std::string>& options, bool vpn) {
  Config record = DefaultConfig();
  MergeConfigJSON(record, json);
  std::vector<std::string> args = {"lorvane-diag"};
  args.insert(args.end(), options.begin(), options.end());
  const auto parsed = ParseOptions(args, record);
  EXPECT_TRUE(parsed.has_value());
  if (!parsed) return std::unexpected(parsed.error().Text);
  bool asked = false;
  const auto c = SettleConfig(record, *parsed, [&] {
    asked = true;
    return vpn;
  });
  if (!c) return std::unexpected(c.error());
  return Settled{c->Server, c->ConnectionMode, c->TCPPort, c->UDPPort, c->PacketCount,
                 c->PacketRate, c->TimeoutMS, asked};
}

TEST(SettleConfig, ChoosesServerAndModeAndClampsNumbers) {
  const std::string office =
      R"({"presets": {"office": {"server": "o.example", "tcp_port": 1000, "udp_port": 2000},
                      "zero": {"server": "z.example", "tcp_port": 0, "udp_port": -1}},
          "tcp_port": 5000, "udp_port": 5001})";
  const struct {
    std::string json;
    std::vector<std::string> options;
    bool vpn;
    Settled want;
  } cases[] = {
      {"", {}, false, {kPublic, "rdgate", 38080, 38081, 100, 10, 1000, true}},
      {"", {}, true, {kVPN, "ovpn", 38080, 38081, 100, 10, 1000, true}},
      {"", {"-server="}, true, {kVPN, "ovpn", 38080, 38081, 100, 10, 1000, true}},
      {"", {"-preset="}, false, {kPublic, "rdgate", 38080, 38081, 100, 10, 1000, true}},
      {"", {"-server", "10.0.0.5"}, true, {"10.0.0.5", "rdgate", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-server", "printer.local"}, false, {"printer.local", "ovpn", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-server", "HOST.LOCAL"}, true, {"HOST.LOCAL", "rdgate", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-preset", "ovpn"}, false, {kVPN, "ovpn", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-preset", "ovpn", "-server", "10.1.2.3"}, false, {"10.1.2.3", "ovpn", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-server", "10.1.2.3", "-preset", "rdgate"}, true, {"10.1.2.3", "rdgate", 38080, 38081, 100, 10, 1000, false}},
      {"", {"-preset", "lorvane"}, true, {kPublic, "lorvane", 38080, 38081, 100, 10, 1000, false}},
      // config.json's server and mode never reach the run.
      {R"({"server": "s.example", "connection_mode": "ovpn"})", {}, false, {kPublic, "rdgate", 38080, 38081, 100, 10, 1000, true}},
      {R"({"packet_count": 50, "packet_rate": 20, "timeout_ms": 300})", {}, false, {kPublic, "rdgate", 38080, 38081, 50, 20, 300, true}},
      // Clamps to fixed numbers, whatever config.json said; ports are left alone.
      {R"({"packet_count": 50})", {"-count", "0"}, false, {kPublic, "rdgate", 38080, 38081, 100, 10, 1000, true}},
      {"", {"-count=-3", "-rate=0", "-timeout=-1", "-tcp-port=0", "-udp-port=-2"}, false, {kPublic, "rdgate", 0, -2, 100, 10, 1000, true}},
      {R"({"packet_count": 0, "packet_rate": -1, "timeout_ms": 0})", {}, false, {kPublic, "rdgate", 38080, 38081, 100, 10, 1000, true}},
      {"", {"-count", "010"}, false, {kPublic, "rdgate", 38080, 38081, 8, 10, 1000, true}},
      {"", {"-count", "0x10"}, false, {kPublic, "rdgate", 38080, 38081, 16, 10, 1000, true}},
      // A chosen preset's positive ports apply unless the command line gives the port.
      {office, {"-preset", "office"}, true, {"o.example", "office", 1000, 2000, 100, 10, 1000, false}},
      {office, {"-preset", "office", "-tcp-port", "7"}, true, {"o.example", "office", 7, 2000, 100, 10, 1000, false}},
      {office, {"-preset", "office", "-udp-port=5001"}, true, {"o.example", "office", 1000, 5001, 100, 10, 1000, false}},
      {office, {"-preset", "office", "-tcp-port=0"}, true, {"o.example", "office", 0, 2000, 100, 10, 1000, false}},
      {office, {"-preset", "zero"}, true, {"z.example", "zero", 5000, 5001, 100, 10, 1000, false}},
      {office, {"-server", "o.example"}, false, {"o.example", "rdgate", 5000, 5001, 100, 10, 1000, false}},
      {office, {"-preset", "office", "-server", "10.1.2.3"}, true, {"10.1.2.3", "office", 1000, 2000, 100, 10, 1000, false}},
  };
  for (const auto& c : cases) {
    const auto got = settle(c.json, c.options, c.vpn);
    ASSERT_TRUE(got.has_value()) << testing::PrintToString(c.options) << got.error();
    EXPECT_EQ(*got, c.want) << c.json << testing::PrintToString(c.options);
  }
}

TEST(SettleConfig, UnknownPresetIsTheOnlyErrorAndNamesTheTwoUsualPresets) {
  const struct {
    std::string json;
    std::string preset;
  } cases[] = {
      {"", "office"},
      {"", "OVPN"},
      {"", "офис"},
      {R"({"presets": null})", "ovpn"},
      {R"({"presets": null})", "rdgate"},
  };
  for (const auto& c : cases) {
    const auto got = settle(c.json, {"-preset", c.preset}, true);
    ASSERT_FALSE(got.has_value()) << c.preset;
    EXPECT_EQ(got.error(), "неизвестный пресет '" + c.preset +
                               "'. Доступные пресеты: rdgate (интернет), ovpn (VPN)");
  }
  const auto office = settle(R"({"presets": {"office": {"server": "o.example"}}})",
                             {"-preset", "office"}, false);
  ASSERT_TRUE(office.has_value());
  EXPECT_EQ(office->server, "o.example");
  EXPECT_EQ(office->mode, "office");
}

TEST(SettleConfig, CopiesTheSwitches) {
  Config record = DefaultConfig();
  record.JSONOutput = true;
  const auto parsed = ParseOptions({"p", "-no-icmp", "-detail"}, record);
  ASSERT_TRUE(parsed.has_value());
  const auto c = SettleConfig(record, *parsed, [] { return false; });
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(c->SkipICMP);
  EXPECT_TRUE(c->JSONOutput);
  EXPECT_TRUE(c->Detail);
  // From config.json, and off again on the command line.
  record.Detail = true;
  const auto off = ParseOptions({"p", "-detail=false"}, record);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(SettleConfig(record, *off, [] { return false; })->Detail);
}

}  // namespace
}  // namespace lorvane
