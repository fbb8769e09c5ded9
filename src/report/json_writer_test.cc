#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lorvane {
namespace {

TEST(FormatJsonNumber, ShortestRoundTripWithExponentOnlyOutsideTheUsualRange) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {12.345, "12.345"},
      {0.1, "0.1"},
      {1.234, "1.234"},
      {33.33333333333333, "33.33333333333333"},
      {100.0 / 3.0, "33.333333333333336"},
      {2.0408163265306123, "2.0408163265306123"},
      {0.001, "0.001"},
      {1e-6, "0.000001"},
      {-1e-6, "-0.000001"},
      {1.5e-6, "0.0000015"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {999999999999999900000.0, "999999999999999900000"},  // the largest double below 1e21
      {1e21, "1e+21"},
      {1.2345e22, "1.2345e+22"},
      {-1e21, "-1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatJsonNumber(c.value), c.want) << c.want;
    EXPECT_EQ(std::strtod(c.want, nullptr), c.value) << c.want << " must read back";
  }
  EXPECT_EQ(FormatJsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(FormatJsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

TEST(FormatJsonNumber, LargestValueBelowTheExponentBoundaryStaysPlain) {
  const double below = std::nextafter(1e21, 0.0);
  const std::string text = FormatJsonNumber(below);
  EXPECT_EQ(text.find('e'), std::string::npos) << text;
  EXPECT_EQ(text.size(), 21u) << text;
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), below);
  const double small = std::nextafter(1e-6, 0.0);
  EXPECT_NE(FormatJsonNumber(small).find("e-7"), std::string::npos) << FormatJsonNumber(small);
}

TEST(FormatJsonString, EscapesControlAndHTMLCharactersAndLineSeparators) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"Потери > 2% или джиттер < 20мс & ещё", R"("Потери \u003e 2% или джиттер \u003c 20мс \u0026 ещё")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b\x1b", R"("\u000b\u001b")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control character for JSON
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"⚠️ ℹ️ 🟢 «ё»", "\"⚠️ ℹ️ 🟢 «ё»\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // U+FFFD itself is valid
  };
  for (const Case& c : cases) EXPECT_EQ(FormatJsonString(c.in), c.want) << c.in;
}

TEST(FormatJsonString, ReplacesEachMaximalInvalidSubsequenceWithOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"stray continuation", "a\x80z", "a" + r + "z"},
      {"two stray continuations", "\x80\xBF", r + r},
      {"truncated three-byte at the end", "a\xE2\x82", "a" + r},
      {"truncated three-byte before ASCII", "\xE2\x82z", r + "z"},
      {"truncated four-byte", "\xF0\x9F\x98z", r + "z"},
      {"lead byte then lead byte", "\xD0\xD0\x96", r + "Ж"},
      {"overlong two-byte", "\xC0\xAF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"F5 and above", "\xF5\xFF", r + r},
      {"valid neighbours kept", "Ж\xFFЖ", "Ж" + r + "Ж"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatJsonString(c.in), "\"" + c.want + "\"") << c.name;
  }
}

TEST(FormatJson, IndentedAndCompactLayouts) {
  const JsonValue doc = JsonObject{
      {"name", "x<y"},
      {"count", 3},
      {"none", nullptr},
      {"empty_list", JsonArray{}},
      {"empty_object", JsonObject{}},
      {"list", JsonArray{"a", 1.5}},
      {"nested", JsonObject{{"items", JsonArray{JsonObject{{"k", int64_t{-1}}}}}}},
  };
  EXPECT_EQ(FormatJsonIndented(doc),
            "{\n"
            "  \"name\": \"x\\u003cy\",\n"
            "  \"count\": 3,\n"
            "  \"none\": null,\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"list\": [\n"
            "    \"a\",\n"
            "    1.5\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"items\": [\n"
            "      {\n"
            "        \"k\": -1\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
  EXPECT_EQ(FormatJsonCompact(doc),
            R"({"name":"x\u003cy","count":3,"none":null,"empty_list":[],"empty_object":{},)"
            R"("list":["a",1.5],"nested":{"items":[{"k":-1}]}})");
  EXPECT_EQ(FormatJsonIndented(JsonArray{}), "[]");
}

}  // namespace
}  // namespace lorvane
