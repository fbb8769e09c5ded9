#include "config/quote.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(QuoteText, EscapesWhatDoesNotPrintAndKeepsPrintableText) {
  const struct {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", R"("")"},
      {"abc 1", R"("abc 1")"},
      {"a\"b'c", R"("a\"b'c")"},
      {"a\\b", R"("a\\b")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"число", R"("число")"},
      {"😀✅👉", R"("😀✅👉")"},
      {"⚠️", R"("⚠️")"},                   // the variation selector is a mark
      {"\u00a0", R"("\u00a0")"},            // no-break space
      {"\u00ad", R"("\u00ad")"},            // soft hyphen
      {"\u3000", R"("\u3000")"},            // ideographic space
      {"\u200b\u2028", R"("\u200b\u2028")"},
      {"\u0378", R"("\u0378")"},            // unassigned
      {"\x80", R"("\x80")"},                // stray continuation byte
      {"\xd0", R"("\xd0")"},                // cut short
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},        // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      {"\xff" "a", R"("\xffa")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD prints
      {"\U000E0001", R"("\U000e0001")"},
      {"\U0010FFFF", R"("\U0010ffff")"},
      {"\U0001F9CA", "\"\U0001F9CA\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteText(c.text), c.want) << c.want;
}

}  // namespace
}  // namespace lorvane
