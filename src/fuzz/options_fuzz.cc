// The client's command line: ParseOptions, the parser beneath LoadConfig (which ends the
// process on the help request and on errors), on arbitrary arguments. The input is the
// argument list, the program's path first, split at NUL bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/options.h"
#include "config/quote.h"
#include "fuzz/arguments.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/utf8_reference.h"

namespace {

// Quoted text shows whatever a user typed as printable, well-formed UTF-8.
void checkQuote(std::string_view arg) {
  const std::string quoted = lorvane::QuoteText(arg);
  FUZZ_CHECK(lorvane::fuzz::IsWellFormedUtf8(quoted));
  for (const char c : quoted) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
}

// A number read back from its own decimal text is the same number.
void checkInteger(std::string_view arg) {
  const auto n = lorvane::ParseInteger(arg);
  if (!n) return;
  const auto again = lorvane::ParseInteger(std::to_string(*n));
  FUZZ_CHECK(again && *again == *n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args =
      lorvane::fuzz::SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  const lorvane::Config record = lorvane::DefaultConfig();
  const auto parsed = lorvane::ParseOptions(args, record);
  if (!parsed) {
    // The help request prints the usage alone; an error prints its message, then the usage.
    const std::string usage = lorvane::UsageText(args.front(), record);
    const lorvane::OptionsExit& exit = parsed.error();
    FUZZ_CHECK(exit.Status == 0 || exit.Status == 2);
    if (exit.Status == 0) FUZZ_CHECK(exit.Text == usage);
    if (exit.Status == 2) {
      FUZZ_CHECK(exit.Text.size() > usage.size() && exit.Text.ends_with("\n" + usage));
    }
  } else {
    static const std::vector<std::string_view> kNames = {
        "count", "detail", "json", "no-icmp", "preset", "rate", "server", "tcp-port",
        "timeout", "udp-port"};
    for (const std::string& name : parsed->Given) {
      FUZZ_CHECK(std::find(kNames.begin(), kNames.end(), name) != kNames.end());
    }
    if (!parsed->Given.contains("count")) FUZZ_CHECK(parsed->Count == record.PacketCount);
    if (!parsed->Given.contains("timeout")) FUZZ_CHECK(parsed->Timeout == record.TimeoutMS);
    if (!parsed->Given.contains("server")) FUZZ_CHECK(parsed->Server.empty());
  }
  for (const std::string& arg : args) {
    checkQuote(arg);
    checkInteger(arg);
  }
  return 0;
}
