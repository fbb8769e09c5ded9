// A small JSON writer whose output is fixed to the byte: members in the order they were
// added, doubles in their shortest round-trip form, HTML-safe string escaping, and either a
// compact layout or one indented by two spaces per level. Pure functions, safe from any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lorvane {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // members stay in the order given

struct JsonValue {
  std::variant<std::nullptr_t, int64_t, double, std::string, JsonArray, JsonObject> value;

  JsonValue(std::nullptr_t = nullptr);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonValue(T v);
  JsonValue(double v);
  JsonValue(std::string v);
  JsonValue(const char* v);
  JsonValue(JsonArray v);
  JsonValue(JsonObject v);
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Defined where JsonMember is complete: building the variant instantiates the vectors'
// members, which a vector of an incomplete type must not have.
inline JsonValue::JsonValue(std::nullptr_t) : value(nullptr) {}
template <std::integral T>
  requires(!std::same_as<T, bool>)
JsonValue::JsonValue(T v) : value(static_cast<int64_t>(v)) {}
inline JsonValue::JsonValue(double v) : value(v) {}
inline JsonValue::JsonValue(std::string v) : value(std::move(v)) {}
inline JsonValue::JsonValue(const char* v) : value(std::string(v)) {}
inline JsonValue::JsonValue(JsonArray v) : value(std::move(v)) {}
inline JsonValue::JsonValue(JsonObject v) : value(std::move(v)) {}

// The shortest decimal text that reads back to the same double. Plain digits, with no
// exponent and no trailing ".0", for zero and for magnitudes from 1e-6 up to below 1e21
// (100, 0.001, 100000000000000000000); an exponent outside that range (1e-7, 1.5e+21).
// Negative zero keeps its sign ("-0"), since "0" would read back as positive zero.
// REQUIRES: a finite value; NaN and infinities, which JSON cannot hold, are written as null.
std::string FormatJsonNumber(double value);

// The text in double quotes. Escaped: " and \, \b \f \n \r \t, other characters below
// U+0020 as \u00xx, the HTML-sensitive <, > and & as \u003c \u003e \u0026, and U+2028 and
// U+2029. Invalid UTF-8 is replaced by U+FFFD, one per maximal ill-formed subsequence (an
// unfinished sequence, an overlong form or a surrogate each count as one); DEL and every
// other character are copied as they are.
std::string FormatJsonString(std::string_view utf8);

// No whitespace at all: {"a":1,"b":[]}.
std::string FormatJsonCompact(const JsonValue& value);

// Each member and element on a line of its own, indented by two spaces per level; empty
// objects and arrays as {} and []; lines end with a line feed, the last line has none.
std::string FormatJsonIndented(const JsonValue& value);

}  // namespace lorvane
