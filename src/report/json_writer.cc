#include "report/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/utf8.h"

namespace lorvane {

std::string FormatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // The shortest digits in scientific form, e.g. "-1.2345e+22", split into sign, digits
  // and the decimal exponent of the first digit.
  std::array<char, 64> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                               std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
  const size_t e = sci.find('e');
  const bool negative = sci.front() == '-';
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int n = static_cast<int>(digits.size());

  std::string out = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    out.push_back(digits[0]);
    if (n > 1) out.append(".").append(digits, 1);
    out.append(exponent < 0 ? "e-" : "e+").append(std::to_string(std::abs(exponent)));
  } else if (exponent >= n - 1) {  // an integer: the digits, then zeros
    out.append(digits).append(static_cast<size_t>(exponent - (n - 1)), '0');
  } else if (exponent < 0) {  // below one: "0." and leading zeros
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    const size_t point = static_cast<size_t>(exponent) + 1;
    out.append(digits, 0, point).append(".").append(digits, point);
  }
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendString(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  while (!s.empty()) {
    const Utf8Char decoded = DecodeUtf8(s);
    if (!decoded.Valid) {
      out.append(kReplacement);
      s.remove_prefix(decoded.Length);
      continue;
    }
    const std::string_view ch = s.substr(0, decoded.Length);
    s.remove_prefix(decoded.Length);
    const auto c = static_cast<unsigned char>(ch[0]);
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\b': out.append("\\b"); continue;
      case '\f': out.append("\\f"); continue;
      case '\n': out.append("\\n"); continue;
      case '\r': out.append("\\r"); continue;
      case '\t': out.append("\\t"); continue;
      case '<': out.append("\\u003c"); continue;
      case '>': out.append("\\u003e"); continue;
      case '&': out.append("\\u0026"); continue;
      default: break;
    }
    if (c < 0x20) {
      out.append("\\u00").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else if (ch == "\xE2\x80\xA8") {
      out.append("\\u2028");
    } else if (ch == "\xE2\x80\xA9") {
      out.append("\\u2029");
    } else {
      out.append(ch);
    }
  }
  out.push_back('"');
}

// `indent` < 0 writes the compact layout; otherwise the value stands at that nesting level.
void appendValue(const JsonValue& v, int indent, std::string& out) {
  const auto newline = [&](int level) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(level) * 2, ' ');
  };
  if (std::holds_alternative<std::nullptr_t>(v.value)) {
    out.append("null");
  } else if (const auto* i = std::get_if<int64_t>(&v.value)) {
    out.append(std::to_string(*i));
  } else if (const auto* d = std::get_if<double>(&v.value)) {
    out.append(FormatJsonNumber(*d));
  } else if (const auto* s = std::get_if<std::string>(&v.value)) {
    appendString(*s, out);
  } else if (const auto* a = std::get_if<JsonArray>(&v.value)) {
    out.push_back('[');
    for (size_t k = 0; k < a->size(); ++k) {
      if (k > 0) out.push_back(',');
      newline(indent + 1);
      appendValue((*a)[k], indent < 0 ? -1 : indent + 1, out);
    }
    if (!a->empty()) newline(indent);
    out.push_back(']');
  } else {
    const JsonObject& o = std::get<JsonObject>(v.value);
    out.push_back('{');
    for (size_t k = 0; k < o.size(); ++k) {
      if (k > 0) out.push_back(',');
      newline(indent + 1);
      appendString(o[k].key, out);
      out.append(indent < 0 ? ":" : ": ");
      appendValue(o[k].value, indent < 0 ? -1 : indent + 1, out);
    }
    if (!o.empty()) newline(indent);
    out.push_back('}');
  }
}

}  // namespace

std::string FormatJsonString(std::string_view utf8) {
  std::string out;
  appendString(utf8, out);
  return out;
}

std::string FormatJsonCompact(const JsonValue& value) {
  std::string out;
  appendValue(value, -1, out);
  return out;
}

std::string FormatJsonIndented(const JsonValue& value) {
  std::string out;
  appendValue(value, 0, out);
  return out;
}

}  // namespace lorvane
