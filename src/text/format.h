// Text formatting for the user-facing messages: printf-style placeholders whose field widths
// count Unicode code points, so that Cyrillic and emoji line up the way the reader counts
// them. Pure functions, safe from any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace lorvane {

// Number of code points in UTF-8 text (bytes that do not continue a sequence).
size_t CodePointCount(std::string_view utf8);

// The text followed (PadRight) or preceded (PadLeft) by spaces up to `width` code points;
// a longer text comes back whole.
std::string PadRight(std::string_view utf8, size_t width);
std::string PadLeft(std::string_view utf8, size_t width);

// A double in fixed notation with `decimals` digits after the point, correctly rounded from
// the exact binary value and independent of the locale: the "%.1f" of printf.
std::string FixedDecimals(double value, int decimals);

// One argument of FormatText: a text, an integer or a double.
struct TextArg {
  std::variant<std::string_view, int64_t, double> value;

  TextArg(std::string_view s) : value(s) {}
  TextArg(const std::string& s) : value(std::string_view(s)) {}
  TextArg(const char* s) : value(std::string_view(s)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TextArg(T v) : value(static_cast<int64_t>(v)) {}
  TextArg(double v) : value(v) {}
};

// printf-style formatting with typed arguments. Placeholders: %s and %v (text), %d (integer),
// %f and %.Nf (double), %% (a percent sign); an optional "-" (align left) and a width may
// stand after the "%", counted in code points. An argument of another kind than its
// placeholder is written in its own natural form; a missing one as "%!(MISSING)".
std::string FormatTextArgs(std::string_view format, std::initializer_list<TextArg> args);

template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  return FormatTextArgs(format, {TextArg(args)...});
}

}  // namespace lorvane
