#include "fuzz/utf8_reference.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace lorvane::fuzz {

namespace {

struct Range {
  uint8_t lo = 0;
  uint8_t hi = 0;
};

// The well-formed byte sequences, one row per first-byte range; unused positions are empty.
struct Row {
  size_t length = 0;
  std::array<Range, 4> bytes{};
};

constexpr Range kTail{0x80, 0xBF};
constexpr std::array<Row, 9> kWellFormed = {{
    {1, {{{0x00, 0x7F}}}},
    {2, {{{0xC2, 0xDF}, kTail}}},
    {3, {{{0xE0, 0xE0}, {0xA0, 0xBF}, kTail}}},
    {3, {{{0xE1, 0xEC}, kTail, kTail}}},
    {3, {{{0xED, 0xED}, {0x80, 0x9F}, kTail}}},
    {3, {{{0xEE, 0xEF}, kTail, kTail}}},
    {4, {{{0xF0, 0xF0}, {0x90, 0xBF}, kTail, kTail}}},
    {4, {{{0xF1, 0xF3}, kTail, kTail, kTail}}},
    {4, {{{0xF4, 0xF4}, {0x80, 0x8F}, kTail, kTail}}},
}};

bool within(Range r, char c) {
  const auto b = static_cast<uint8_t>(c);
  return b >= r.lo && b <= r.hi;
}

// How many bytes at the front of `text` match `row`, and whether that is all of it.
struct Match {
  size_t bytes = 0;
  bool whole = false;
};

Match matchFront(std::string_view text) {
  for (const Row& row : kWellFormed) {
    if (!within(row.bytes[0], text[0])) continue;
    size_t n = 1;
    while (n < row.length && n < text.size() && within(row.bytes[n], text[n])) ++n;
    return {n, n == row.length};
  }
  return {1, false};  // a byte that starts no sequence
}

}  // namespace

std::string ReplaceIllFormedUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Match m = matchFront(text);
    if (m.whole) {
      out.append(text.substr(0, m.bytes));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    text.remove_prefix(m.bytes);
  }
  return out;
}

bool IsWellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    const Match m = matchFront(text);
    if (!m.whole) return false;
    text.remove_prefix(m.bytes);
  }
  return true;
}

}  // namespace lorvane::fuzz
