// Quoting of text for messages: the text in double quotes, with backslash escapes for quotes,
// backslashes, control characters, code points that don't print and bytes that are not UTF-8,
// so that whatever a user typed shows unambiguously. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// "abc" for abc; "a\"b" for a"b; "\t" for a tab; "\x01", "\u00a0", "\U000e0001" for control,
// non-printing BMP and non-printing astral code points; "\xff" per byte of invalid UTF-8.
// Printable non-ASCII text (Cyrillic, emoji) stays as it is.
std::string QuoteText(std::string_view text);

}  // namespace lorvane
