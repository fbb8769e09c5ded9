// The JSON writer on arbitrary documents: any bytes in any string or member name, any
// double (NaN, infinities, negative zero, subnormals), nesting. Both layouts must be JSON
// that a strict parser (nlohmann/json) accepts and that reads back to the document written,
// with ill-formed UTF-8 replaced by U+FFFD, one per maximal ill-formed subpart.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "fuzz/utf8_reference.h"
#include "report/json_writer.h"

namespace {

using Expected = nlohmann::ordered_json;

struct Built {
  lorvane::JsonValue value;
  Expected expected;  // what a parser must read back
};

constexpr int kMaxDepth = 8;

Built build(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, depth < kMaxDepth ? 5 : 3)) {
    case 0:
      return {nullptr, nullptr};
    case 1: {
      const auto n = in.ConsumeIntegral<int64_t>();
      return {n, n};
    }
    case 2: {
      const auto d = std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
      return {d, std::isfinite(d) ? Expected(d) : Expected(nullptr)};
    }
    case 3: {
      std::string s = in.ConsumeRandomLengthString(64);
      Expected e = lorvane::fuzz::ReplaceIllFormedUtf8(s);
      return {std::move(s), std::move(e)};
    }
    case 4: {
      lorvane::JsonArray a;
      Expected e = Expected::array();
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
        Built element = build(in, depth + 1);
        a.push_back(std::move(element.value));
        e.push_back(std::move(element.expected));
      }
      return {std::move(a), std::move(e)};
    }
    default: {
      lorvane::JsonObject o;
      Expected e = Expected::object();
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
        std::string key = in.ConsumeRandomLengthString(16);
        Built member = build(in, depth + 1);
        // A repeated name (also one that only became equal by the replacement) keeps its
        // first place and its last value, as the parser reads it.
        e[lorvane::fuzz::ReplaceIllFormedUtf8(key)] = std::move(member.expected);
        o.push_back({std::move(key), std::move(member.value)});
      }
      return {std::move(o), std::move(e)};
    }
  }
}

// Escaping keeps the text safe to put anywhere: well-formed UTF-8, no control character,
// nothing that HTML or a JavaScript string would read specially.
void checkSafe(std::string_view text) {
  FUZZ_CHECK(lorvane::fuzz::IsWellFormedUtf8(text));
  for (const char c : text) {
    FUZZ_CHECK(c != '<' && c != '>' && c != '&');
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
  }
  FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos);
  FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos);
}

void checkReadsBack(const std::string& text, const Expected& expected) {
  const Expected parsed = Expected::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(!parsed.is_discarded());
  FUZZ_CHECK(parsed == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Built doc = build(in, 0);
  const std::string compact = lorvane::FormatJsonCompact(doc.value);
  checkSafe(compact);
  FUZZ_CHECK(compact.find('\n') == std::string::npos);
  checkReadsBack(compact, doc.expected);
  const std::string indented = lorvane::FormatJsonIndented(doc.value);
  checkSafe(indented);
  checkReadsBack(indented, doc.expected);

  // Any bytes as one string, the form in which the reports write names and messages.
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string quoted = lorvane::FormatJsonString(rest);
  checkSafe(quoted);
  checkReadsBack(quoted, Expected(lorvane::fuzz::ReplaceIllFormedUtf8(rest)));
  return 0;
}
