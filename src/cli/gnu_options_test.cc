#include "cli/gnu_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

using Kind = OptionError::Kind;

// Two options that record what they were given; "count" takes digits only.
struct Recorder {
  std::vector<std::string> Got;
  std::vector<GnuOption> Options{
      {"name", [this](const std::string& v) { Got.push_back("name=" + v); return true; }},
      {"count",
       [this](const std::string& v) {
         if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return false;
         Got.push_back("count=" + v);
         return true;
       }},
  };
};

TEST(ParseGnuOptions, AppliesValuesAfterAnEqualsSignOrAsTheNextArgumentInOrder) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    std::vector<std::string> got;
  };
  const Case cases[] = {
      {{}, false, {}},
      {{"--name=a=b", "--count", "3", "--name", "--count"}, false,
       {"name=a=b", "count=3", "name=--count"}},
      {{"--name="}, false, {"name="}},
      {{"-h"}, true, {}},
      {{"--count=1", "--help", "--count=2"}, true, {"count=1", "count=2"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    const auto parsed = ParseGnuOptions(c.args, r.Options);
    ASSERT_TRUE(parsed.has_value()) << testing::PrintToString(c.args);
    EXPECT_EQ(*parsed, c.help) << testing::PrintToString(c.args);
    EXPECT_EQ(r.Got, c.got) << testing::PrintToString(c.args);
  }
}

TEST(ParseGnuOptions, StopsAtTheFirstErrorAndSaysWhatAndWhere) {
  struct Case {
    std::vector<std::string> args;
    OptionError want;
  };
  const Case cases[] = {
      {{"serve"}, {Kind::UnexpectedArgument, "serve", "", ""}},
      {{"-count=1"}, {Kind::UnexpectedArgument, "-count=1", "", ""}},
      {{"--"}, {Kind::UnexpectedArgument, "--", "", ""}},
      {{"--count"}, {Kind::MissingValue, "--count", "count", ""}},
      {{"--port=1", "x"}, {Kind::UnknownOption, "--port=1", "port", "1"}},
      {{"--port", "1"}, {Kind::UnknownOption, "--port", "port", "1"}},
      {{"--count=1.5", "--port=1"}, {Kind::BadValue, "--count=1.5", "count", "1.5"}},
      {{"--help", "--count", "x"}, {Kind::BadValue, "--count", "count", "x"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    const auto parsed = ParseGnuOptions(c.args, r.Options);
    ASSERT_FALSE(parsed.has_value()) << testing::PrintToString(c.args);
    const OptionError& e = parsed.error();
    EXPECT_EQ(e.What, c.want.What) << testing::PrintToString(c.args);
    EXPECT_EQ(e.Argument, c.want.Argument) << testing::PrintToString(c.args);
    EXPECT_EQ(e.Name, c.want.Name) << testing::PrintToString(c.args);
    EXPECT_EQ(e.Value, c.want.Value) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace lorvane
