// A reference reading of UTF-8 for the fuzz targets' properties, written from the table of
// well-formed byte sequences in the Unicode standard and kept apart from the product's own
// decoders, so that a fault in those can't hide itself. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace lorvane::fuzz {

// `text` with every maximal ill-formed subpart replaced by one U+FFFD (the practice the
// Unicode standard recommends); well-formed characters are kept as they are.
std::string ReplaceIllFormedUtf8(std::string_view text);

// True when `text` is entirely well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view text);

}  // namespace lorvane::fuzz
