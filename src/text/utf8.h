// DecodeUtf8: the one UTF-8 decoder of the program, for every place that walks text by code
// point (quoting option values, cleaning config.json, escaping JSON strings). Pure and
// thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace lorvane {

// The sequence at the start of `s`. A well-formed one gives its length and code point with
// Valid set. Anything else (a stray byte, an overlong form, a surrogate, above U+10FFFF, or
// cut short) gives Valid false and, as Length, the maximal ill-formed subpart: the bytes
// that one U+FFFD replaces (at least 1). An empty `s` gives Length 0.
struct Utf8Char {
  size_t Length = 0;
  char32_t CodePoint = 0;  // only when Valid
  bool Valid = false;
};
Utf8Char DecodeUtf8(std::string_view s);

}  // namespace lorvane
