#include "config/config_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include "testing/temp_dir.h"

namespace lorvane {
namespace {

void writeFile(const std::filesystem::path& p, std::string_view content) {
  std::ofstream(p, std::ios::binary) << content;
}

TEST(MergeConfigJSON, AppliesMembersByTypeCaseAndDocumentOrder) {
  using Change = std::function<void(Config&)>;
  const Change none = [](Config&) {};
  const Change count20 = [](Config& c) { c.PacketCount = 20; };
  const struct {
    std::string content;
    Change want;
  } cases[] = {
      {R"({"packet_count": 20})", count20},
      {R"({"Packet_Count": 20})", count20},
      {R"({"PACKET_COUNT": 30, "packet_count": 20})", count20},
      {R"({"packet_count": 20, "PACKET_COUNT": 30, "packet_count": 20})", count20},
      {R"({"packet_count": 20, "bogus": 1, "packet_count_x": 5})", count20},
      {R"(  {"packet_count": 20}  )" "\n", count20},
      {R"({"packet_count": "20"})", none},
      {R"({"packet_count": 20.0})", none},
      {R"({"packet_count": 1e3})", none},
      {R"({"packet_count": true})", none},
      {R"({"packet_count": null})", none},
      {R"({"packet_count": [20]})", none},
      {R"({"packet_count": {"v": 20}})", none},
      {R"({"packet_count": -0})", [](Config& c) { c.PacketCount = 0; }},
      {R"({"packet_count": -5})", [](Config& c) { c.PacketCount = -5; }},
      {R"({"packet_count": 9223372036854775807})",
       [](Config& c) { c.PacketCount = std::numeric_limits<int64_t>::max(); }},
      {R"({"packet_count": -9223372036854775808})",
       [](Config& c) { c.PacketCount = std::numeric_limits<int64_t>::min(); }},
      {R"({"packet_count": 9223372036854775808})", none},
      {R"({"packet_count": 18446744073709551616})", none},
      {R"({"packet_count": -9223372036854775809})", none},
      // Names match keys regardless of ASCII case only: a Kelvin sign is not a k.
      {"{\"pac\xe2\x84\xaat_count\": 20}", none},
      {R"({"tcp_port": 1, "udp_port": 2, "packet_rate": 3, "timeout_ms": 4})",
       [](Config& c) { c.TCPPort = 1, c.UDPPort = 2, c.PacketRate = 3, c.TimeoutMS = 4; }},
      {R"({"TIMEOUT_MS": "x", "Packet_Rate": 5, "skip_icmp": 1})", [](Config& c) { c.PacketRate = 5; }},
      {R"({"json_output": true, "SKIP_ICMP": true})",
       [](Config& c) { c.JSONOutput = true, c.SkipICMP = true; }},
      {R"({"Detail": true, "gateway": "rdgw.office.example"})",
       [](Config& c) { c.Detail = true, c.Gateway = "rdgw.office.example"; }},
      {R"({"detail": 1, "gateway": null})", none},
      {R"({"server": "srv.example", "connection_mode": "ovpn"})",
       [](Config& c) { c.Server = "srv.example", c.ConnectionMode = "ovpn"; }},
      {R"({"server": 5, "connection_mode": null})", none},
      {"{\"server\": \"\xff\"}", [](Config& c) { c.Server = "\xef\xbf\xbd"; }},
      {R"({"server": "a\u0431\"b"})", [](Config& c) { c.Server = "a\xd0\xb1\"b"; }},
      {R"({"packet_count": 20, "x": {"a": {"b": {"c": [1, {"d": [[]]}]}}}})", count20},
      // Not valid JSON, or not an object: nothing applies.
      {R"({"packet_count": 20)", none},
      {R"({"packet_count": 20} x)", none},
      {R"({"packet_count": 20}{})", none},
      {R"({"packet_count": 20,})", none},
      {R"({"packet_count": 20 /* note */})", none},
      {R"({'packet_count': 20})", none},
      {"{\"packet_count\": 20, \xff: 1}", none},
      {"", none},
      {" \n", none},
      {"null", none},
      {"[{\"packet_count\": 20}]", none},
      {"20", none},
      {R"("packet_count")", none},
      // A leading byte-order mark is not part of the document; only one is taken away.
      {"\xef\xbb\xbf{\"packet_count\": 20}", count20},
      {"\xef\xbb\xbf\xef\xbb\xbf{\"packet_count\": 20}", none},
      {"\xef\xbb{\"packet_count\": 20}", none},
      {" \xef\xbb\xbf{\"packet_count\": 20}", none},
  };
  for (const auto& c : cases) {
    Config got = DefaultConfig();
    MergeConfigJSON(got, c.content);
    Config want = DefaultConfig();
    c.want(want);
    EXPECT_EQ(got, want) << c.content;
  }
}

// `text` as the bytes of a UTF-16 file, with its byte-order mark.
std::string utf16File(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(MergeConfigJSON, ReadsUTF16WithAByteOrderMarkAsText) {
  const struct {
    std::string content;
    std::string server;  // "" when nothing applies
  } cases[] = {
      {utf16File(u"{\"server\": \"srv.example\"}", false), "srv.example"},
      {utf16File(u"{\"server\": \"srv.example\"}", true), "srv.example"},
      // Windows PowerShell 5.1 ends what it writes with a line break.
      {utf16File(u"{\r\n  \"SERVER\": \"srv.example\"\r\n}\r\n", false), "srv.example"},
      {utf16File(u"{\"server\": \"сервер.пример\"}", true), "сервер.пример"},
      // A pair of surrogates is one character; a lone one is U+FFFD, as bad UTF-8 is.
      {utf16File(u"{\"server\": \"a\U0001F600b\"}", false), "a\xF0\x9F\x98\x80" "b"},
      {utf16File(std::u16string(u"{\"server\": \"a") + char16_t(0xD800) + u"b\"}", false),
       "a\xEF\xBF\xBD" "b"},
      {utf16File(std::u16string(u"{\"server\": \"a") + char16_t(0xDC00) + u"\"}", true),
       "a\xEF\xBF\xBD"},
      // Only one mark is taken away.
      {utf16File(u"\uFEFF{\"server\": \"srv.example\"}", false), ""},
      // Without a mark, or read in the wrong byte order, it is not a document.
      {utf16File(u"{\"server\": \"srv.example\"}", false).substr(2), ""},
      {"\xFE\xFF" + utf16File(u"{\"server\": \"srv.example\"}", false).substr(2), ""},
      // A last odd byte spoils the document.
      {utf16File(u"{\"server\": \"srv.example\"}", false) + "x", ""},
      {"\xFF\xFE", ""},
  };
  for (const auto& c : cases) {
    Config got = DefaultConfig();
    MergeConfigJSON(got, c.content);
    Config want = DefaultConfig();
    if (!c.server.empty()) want.Server = c.server;
    EXPECT_EQ(got, want) << testing::PrintToString(c.content);
  }
}

TEST(MergeConfigJSON, PresetsMergeByNameAndNullRemovesThemAll) {
  const Config base = DefaultConfig();
  using Presets = std::map<std::string, PresetConfig>;
  const auto with = [&base](Presets changes) {
    Presets p = base.Presets;
    for (auto& [name, preset] : changes) p[name] = preset;
    return p;
  };
  const struct {
    std::string content;
    Presets want;
  } cases[] = {
      {R"({"presets": {"office": {"server": "o.example", "tcp_port": 1}}})",
       with({{"office", {"o.example", 1, 0}}})},
      {R"({"presets": {"ovpn": {"SERVER": "v.example"}}})", with({{"ovpn", {"v.example", 0, 0}}})},
      {R"({"presets": {"ovpn": {"udp_port": 7, "Udp_Port": 8}}})", with({{"ovpn", {"", 0, 8}}})},
      {R"({"presets": {"ovpn": {"server": 3, "tcp_port": "1", "udp_port": 2.5}}})",
       with({{"ovpn", {}}})},
      {R"({"presets": {"ovpn": null}})", with({{"ovpn", {}}})},
      {R"({"presets": {"ovpn": 5}})", with({{"ovpn", {}}})},
      {R"({"presets": {"ovpn": ["v.example"]}})", with({{"ovpn", {}}})},
      {R"({"presets": {"ovpn": {"server": {"x": "v"}}}})", with({{"ovpn", {}}})},
      {R"({"presets": {"Office": {}, "office": {"server": "a"}, "office": {"server": "b"}}})",
       with({{"Office", {}}, {"office", {"b", 0, 0}}})},
      {R"({"presets": {}})", base.Presets},
      {R"({"presets": 5})", base.Presets},
      {R"({"presets": []})", base.Presets},
      {R"({"presets": null})", {}},
      {R"({"PRESETS": null})", {}},
      {R"({"presets": null, "presets": {"office": {}}})", {{"office", {}}}},
      {R"({"presets": {"office": {}}, "presets": null})", {}},
  };
  for (const auto& c : cases) {
    Config got = DefaultConfig();
    MergeConfigJSON(got, c.content);
    EXPECT_EQ(got.Presets, c.want) << c.content;
  }
}

TEST(ConfigCandidates, LooksBesideTheExecutableThenInTheWorkingDirectory) {
  const std::filesystem::path exe = std::filesystem::path("opt") / "lorvane" / "lorvane-diag";
  EXPECT_EQ(ConfigCandidates(exe),
            (std::vector<std::filesystem::path>{
                std::filesystem::path("opt") / "lorvane" / "config.json", "config.json"}));
  EXPECT_EQ(ConfigCandidates(std::nullopt), (std::vector<std::filesystem::path>{"config.json"}));
}

TEST(ReadFirstConfigFile, FirstReadableFileEndsTheSearchWhateverItHolds) {
  TempDir dir;
  const auto first = dir.path / "beside" / "config.json";
  const auto second = dir.path / "cwd" / "config.json";
  std::filesystem::create_directories(first.parent_path());
  std::filesystem::create_directories(second.parent_path());
  writeFile(second, "second");
  EXPECT_EQ(ReadFirstConfigFile({first, second}), "second");  // first missing

  // Something there that is not a regular file ends the search with an error naming it.
  std::filesystem::create_directories(first);
  const std::u8string firstText = first.u8string();
  EXPECT_EQ(ReadFirstConfigFile({first, second}),
            std::unexpected("файл конфигурации '" + std::string(firstText.begin(), firstText.end()) +
                            "' не является обычным файлом"));
  std::filesystem::remove(first);
  writeFile(first, std::string(MaxConfigFileBytes + 1, ' '));
  EXPECT_EQ(ReadFirstConfigFile({first, second}),
            std::unexpected("файл конфигурации '" + std::string(firstText.begin(), firstText.end()) +
                            "' больше 1 МиБ"));
  writeFile(first, std::string(MaxConfigFileBytes, ' '));
  EXPECT_EQ(ReadFirstConfigFile({first, second}), std::string(MaxConfigFileBytes, ' '));
  std::filesystem::remove(first);

  writeFile(first, "not json");
  EXPECT_EQ(ReadFirstConfigFile({first, second}), "not json");
  writeFile(first, "");
  EXPECT_EQ(ReadFirstConfigFile({first, second}), "");

  std::filesystem::remove(first);
  std::filesystem::remove(second);
  EXPECT_EQ(ReadFirstConfigFile({first, second}), std::nullopt);
}

TEST(ReadFirstConfigFile, ReadsPathsWithCyrillicNames) {
  TempDir dir;
  const auto path = dir.path / std::filesystem::path(u8"Иван") / "config.json";
  std::filesystem::create_directories(path.parent_path());
  writeFile(path, "{}");
  EXPECT_EQ(ReadFirstConfigFile({path}), "{}");
}

}  // namespace
}  // namespace lorvane
