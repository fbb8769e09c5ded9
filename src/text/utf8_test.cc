#include "text/utf8.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(DecodeUtf8, GivesTheCodePointOrTheBytesOneReplacementCharacterStandsFor) {
  const struct {
    std::string_view text;
    size_t length;
    bool valid;
    char32_t codePoint;
  } cases[] = {
      {"", 0, false, 0},
      {"a", 1, true, U'a'},
      {std::string_view("\0", 1), 1, true, 0},
      {"ж!", 2, true, U'ж'},
      {"€", 3, true, U'€'},
      {"\U0001F600", 4, true, U'\U0001F600'},
      {"\U0010FFFF", 4, true, U'\U0010FFFF'},
      {"\x80", 1, false, 0},              // stray continuation byte
      {"\xc0\xaf", 1, false, 0},          // overlong lead byte
      {"\xe0\x80\x80", 1, false, 0},      // overlong: the second byte is out of range
      {"\xed\xa0\x80", 1, false, 0},      // surrogate
      {"\xf4\x90\x80\x80", 1, false, 0},  // above U+10FFFF
      {"\xff", 1, false, 0},
      {"\xd0", 1, false, 0},              // cut short after the lead byte
      {"\xe2\x82", 2, false, 0},          // cut short after two bytes
      {"\xf0\x9f\x98", 3, false, 0},
      {"\xe2\x82" "a", 2, false, 0},      // broken off by an ASCII byte
  };
  for (const auto& c : cases) {
    const Utf8Char got = DecodeUtf8(c.text);
    EXPECT_EQ(got.Length, c.length) << ::testing::PrintToString(c.text);
    EXPECT_EQ(got.Valid, c.valid) << ::testing::PrintToString(c.text);
    if (c.valid) {
      EXPECT_EQ(got.CodePoint, c.codePoint) << ::testing::PrintToString(c.text);
    }
  }
}

}  // namespace
}  // namespace lorvane
