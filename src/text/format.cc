#include "text/format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace lorvane {

size_t CodePointCount(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string PadRight(std::string_view utf8, size_t width) {
  std::string out(utf8);
  const size_t n = CodePointCount(utf8);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string PadLeft(std::string_view utf8, size_t width) {
  const size_t n = CodePointCount(utf8);
  std::string out(n < width ? width - n : 0, ' ');
  out.append(utf8);
  return out;
}

std::string FixedDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "+Inf" : "-Inf");
  // The largest double has 309 integer digits; decimals are capped well below the buffer.
  std::array<char, 400> buf;
  const int precision = decimals < 0 ? 0 : (decimals > 60 ? 60 : decimals);
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                               std::chars_format::fixed, precision);
  return std::string(buf.data(), r.ptr);
}

namespace {

std::string naturalText(const TextArg& arg) {
  if (const auto* s = std::get_if<std::string_view>(&arg.value)) return std::string(*s);
  if (const auto* i = std::get_if<int64_t>(&arg.value)) return std::to_string(*i);
  return FixedDecimals(std::get<double>(arg.value), 6);
}

std::string render(char conversion, int precision, const TextArg& arg) {
  if (conversion == 'f') {
    if (const auto* d = std::get_if<double>(&arg.value)) {
      return FixedDecimals(*d, precision < 0 ? 6 : precision);
    }
  }
  return naturalText(arg);
}

}  // namespace

std::string FormatTextArgs(std::string_view format, std::initializer_list<TextArg> args) {
  std::string out;
  const TextArg* next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    out.append(format.substr(i, percent - i));
    if (percent == std::string_view::npos) break;
    size_t j = percent + 1;
    const bool left = j < format.size() && format[j] == '-';
    if (left) ++j;
    size_t width = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      width = width * 10 + static_cast<size_t>(format[j++] - '0');
    }
    int precision = -1;
    if (j < format.size() && format[j] == '.') {
      precision = 0;
      while (++j < format.size() && format[j] >= '0' && format[j] <= '9') {
        precision = precision * 10 + (format[j] - '0');
      }
    }
    if (j >= format.size()) {  // a lone "%" at the end stays as written
      out.append(format.substr(percent));
      break;
    }
    const char conversion = format[j];
    i = j + 1;
    if (conversion == '%') {
      out.push_back('%');
      continue;
    }
    if (next == args.end()) {
      out.append("%!(MISSING)");
      continue;
    }
    const std::string text = render(conversion, precision, *next++);
    out.append(left ? PadRight(text, width) : PadLeft(text, width));
  }
  return out;
}

}  // namespace lorvane
