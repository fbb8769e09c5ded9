// Argument lists from fuzz input: the bytes split at NUL, which no real argument can hold.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvane::fuzz {

// "a\0b" gives {"a", "b"}, "a\0" gives {"a", ""}; empty input gives one empty argument.
inline std::vector<std::string> SplitAtNul(std::string_view bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find('\0', start);
    parts.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace lorvane::fuzz
