#include "config/options.h"

#include <gtest/gtest.h>

#include <limits>

#include "config/usage_fixture.h"

namespace lorvane {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(ParseInteger, AcceptsSignsBasePrefixesAndUnderscores) {
  const struct {
    std::string_view text;
    int64_t want;
  } cases[] = {
      {"0", 0},        {"42", 42},       {"+7", 7},          {"-7", -7},        {"-0", 0},
      {"010", 8},      {"00", 0},        {"0x10", 16},       {"0X1f", 31},      {"0xFF", 255},
      {"0o17", 15},    {"0O17", 15},     {"0b101", 5},       {"0B11", 3},       {"1_000", 1000},
      {"1_0_0", 100},  {"0_10", 8},      {"0x_1f", 31},      {"0b_1", 1},       {"-0x1_0", -16},
      {"9223372036854775807", kMax},     {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},      {"-0x8000000000000000", kMin},
  };
  for (const auto& c : cases) {
    const auto got = ParseInteger(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseInteger, RejectsMalformedTextAndNumbersBeyond64Bits) {
  const std::string kSyntax = ValueSyntaxError;
  const std::string kRange = ValueRangeError;
  const struct {
    std::string_view text;
    const std::string& want;
  } cases[] = {
      {"", kSyntax},     {"+", kSyntax},     {"-", kSyntax},      {"abc", kSyntax},
      {"08", kSyntax},   {"0x", kSyntax},    {"0b", kSyntax},     {"0b2", kSyntax},
      {"0o8", kSyntax},  {"0x1g", kSyntax},  {"1__0", kSyntax},   {"_1", kSyntax},
      {"1_", kSyntax},   {"0x_", kSyntax},   {"+-1", kSyntax},    {"--1", kSyntax},
      {" 1", kSyntax},   {"1 ", kSyntax},    {"1.0", kSyntax},    {"1e3", kSyntax},
      {"٣", kSyntax},    {"0_x1", kSyntax},  {"1_x", kSyntax},
      {"9223372036854775808", kRange},       {"-9223372036854775809", kRange},
      {"0x10000000000000000", kRange},       {"18446744073709551616", kRange},
      // Digits are read left to right; the overflow comes before the bad character.
      {"99999999999999999999x", kRange},     {"1x99999999999999999999", kSyntax},
  };
  for (const auto& c : cases) {
    const auto got = ParseInteger(c.text);
    ASSERT_FALSE(got.has_value()) << c.text << " gave " << *got;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

TEST(ParseTruthWord, KnowsExactlyTwelveWords) {
  for (std::string_view w : {"1", "t", "T", "true", "True", "TRUE"}) EXPECT_EQ(ParseTruthWord(w), true) << w;
  for (std::string_view w : {"0", "f", "F", "false", "False", "FALSE"}) EXPECT_EQ(ParseTruthWord(w), false) << w;
  for (std::string_view w : {"", "yes", "on", "tRUE", "2", " true", "true "}) EXPECT_EQ(ParseTruthWord(w), std::nullopt) << w;
}

std::string describe(const OptionValues& v) {
  return "server=" + v.Server + " preset=" + v.Preset + " tcp=" + std::to_string(v.TCPPort) +
         " udp=" + std::to_string(v.UDPPort) + " count=" + std::to_string(v.Count) +
         " rate=" + std::to_string(v.Rate) + " timeout=" + std::to_string(v.Timeout) +
         " noicmp=" + (v.NoICMP ? "1" : "0") + " json=" + (v.JSON ? "1" : "0");
}

const std::string kDefaults =
    "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=0";

TEST(ParseOptions, ReadsEveryWrittenFormAndStopsWhereParsingEnds) {
  const struct {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, kDefaults},
      {{"-count=50"}, "server= preset= tcp=38080 udp=38081 count=50 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"--count=50"}, "server= preset= tcp=38080 udp=38081 count=50 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-count", "50"}, "server= preset= tcp=38080 udp=38081 count=50 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"--count", "-5"}, "server= preset= tcp=38080 udp=38081 count=-5 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-count", "010"}, "server= preset= tcp=38080 udp=38081 count=8 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-count", "0x10"}, "server= preset= tcp=38080 udp=38081 count=16 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-count=1", "-count=2"}, "server= preset= tcp=38080 udp=38081 count=2 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-server", "-json"}, "server=-json preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-server", "--"}, "server=-- preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-server=a=b"}, "server=a=b preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=0"},
      {{"-server", ""}, kDefaults},
      {{"-preset="}, kDefaults},
      {{"-preset", "ovpn", "-tcp-port=1", "--udp-port", "2", "-rate=3", "-timeout", "4"},
       "server= preset=ovpn tcp=1 udp=2 count=100 rate=3 timeout=4 noicmp=0 json=0"},
      {{"-json"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=1"},
      {{"--no-icmp"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=1 json=0"},
      {{"-json=T", "-no-icmp=1"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=1 json=1"},
      {{"-json", "-json=FALSE"}, kDefaults},
      // A switch never takes the next argument: parsing stops at "false".
      {{"-json", "false", "-count=5"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=1"},
      {{"extra", "-json"}, kDefaults},
      {{"-", "-json"}, kDefaults},
      {{"--", "-json"}, kDefaults},
      {{"-json", "rest", "-x", "-count"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=1"},
      {{"-json", "--", "-h"}, "server= preset= tcp=38080 udp=38081 count=100 rate=10 timeout=1000 noicmp=0 json=1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"lorvane-diag"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto got = ParseOptions(args, DefaultConfig());
    ASSERT_TRUE(got.has_value()) << testing::PrintToString(c.args) << "\n" << got.error().Text;
    EXPECT_EQ(describe(*got), c.want) << testing::PrintToString(c.args);
  }
}

TEST(ParseOptions, RecordsWhichOptionsTheCommandLineGave) {
  const auto got = ParseOptions({"p", "-tcp-port=38080", "-json"}, DefaultConfig());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Given, (std::set<std::string>{"tcp-port", "json"}));
}

TEST(ParseOptions, ErrorsWriteTheirLineThenTheUsageAndExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-Count=1"}, "flag provided but not defined: -Count"},
      {{"-json", "-x"}, "flag provided but not defined: -x"},
      {{"---count"}, "bad flag syntax: ---count"},
      {{"---"}, "bad flag syntax: ---"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"--="}, "bad flag syntax: --="},
      {{"-count"}, "flag needs an argument: -count"},
      {{"--server"}, "flag needs an argument: -server"},
      {{"-count", "abc"}, "invalid value \"abc\" for flag -count: parse error"},
      {{"-count="}, "invalid value \"\" for flag -count: parse error"},
      {{"-count", "1.5"}, "invalid value \"1.5\" for flag -count: parse error"},
      {{"-timeout=99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -timeout: value out of range"},
      {{"-udp-port", "-9223372036854775809"},
       "invalid value \"-9223372036854775809\" for flag -udp-port: value out of range"},
      {{"-rate=пять"}, "invalid value \"пять\" for flag -rate: parse error"},
      {{"-rate=\t\"\\\x01\xff"}, "invalid value \"\\t\\\"\\\\\\x01\\xff\" for flag -rate: parse error"},
      {{"-json=yes"}, "invalid boolean value \"yes\" for -json: parse error"},
      {{"--no-icmp="}, "invalid boolean value \"\" for -no-icmp: parse error"},
      // The first problem decides, even before a help request.
      {{"-count=x", "-h"}, "invalid value \"x\" for flag -count: parse error"},
  };
  const std::string usage = ExpectedUsage("usage_default.txt", "/opt/lorvane-diag");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/opt/lorvane-diag"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto got = ParseOptions(args, DefaultConfig());
    ASSERT_FALSE(got.has_value()) << testing::PrintToString(c.args);
    EXPECT_EQ(got.error().Status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(got.error().Text, c.line + "\n" + usage) << testing::PrintToString(c.args);
  }
}

TEST(ParseOptions, HelpRequestGivesTheUsageAloneAndExitZero) {
  const std::string usage = ExpectedUsage("usage_default.txt", "lorvane-diag");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"lorvane-diag", "-h"},
           {"lorvane-diag", "-help"},
           {"lorvane-diag", "--h"},
           {"lorvane-diag", "--help"},
           {"lorvane-diag", "-help=1"},
           {"lorvane-diag", "--h=x"},
           {"lorvane-diag", "-json", "-h", "-x"}}) {
    const auto got = ParseOptions(args, DefaultConfig());
    ASSERT_FALSE(got.has_value()) << testing::PrintToString(args);
    EXPECT_EQ(got.error().Status, 0);
    EXPECT_EQ(got.error().Text, usage);
  }
}

TEST(UsageText, ShowsDefaultsFromTheRecordOnlyWhenNotZero) {
  EXPECT_EQ(UsageText("lorvane-diag", DefaultConfig()),
            ExpectedUsage("usage_default.txt", "lorvane-diag"));
  Config changed = DefaultConfig();
  changed.PacketCount = 20;
  changed.JSONOutput = true;
  changed.Detail = true;
  changed.TCPPort = 0;
  EXPECT_EQ(UsageText("lorvane-diag", changed), ExpectedUsage("usage_changed.txt", "lorvane-diag"));
}

}  // namespace
}  // namespace lorvane
