#include "config/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/utf8.h"

namespace lorvane {

namespace {

struct Range {
  char32_t First;
  char32_t Last;
};

constexpr Range kPrintable[] = {
#include "config/printable_ranges.inc"
};

bool isPrintable(char32_t c) {
  const auto* it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), c,
                                    [](char32_t v, const Range& r) { return v < r.First; });
  return it != std::begin(kPrintable) && c <= std::prev(it)->Last;
}

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'\a': out += "\\a"; return;
    case U'\b': out += "\\b"; return;
    case U'\f': out += "\\f"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\v': out += "\\v"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    appendHex(out, c, 2);
  } else if (c < 0x10000) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const Utf8Char ch = DecodeUtf8(text);
    if (!ch.Valid) {  // one escape per byte
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    const char32_t c = ch.CodePoint;
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (isPrintable(c)) {
      out.append(text.substr(0, ch.Length));
    } else {
      appendEscaped(out, c);
    }
    text.remove_prefix(ch.Length);
  }
  out += '"';
  return out;
}

}  // namespace lorvane
