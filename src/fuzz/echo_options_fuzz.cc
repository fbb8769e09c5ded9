// lorvane-echo's command line: ParseEchoOptions on arbitrary arguments (those after the
// program's name), split at NUL bytes; empty input is no arguments.
#include <chrono>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "echo/echo_options.h"
#include "fuzz/arguments.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args =
      text.empty() ? std::vector<std::string>{} : lorvane::fuzz::SplitAtNul(text);
  const auto parsed = lorvane::ParseEchoOptions(args);
  if (!parsed) {
    // The message is printed after "lorvane-echo: " and always points to the help.
    FUZZ_CHECK(parsed.error().ends_with("(see --help)"));
    return 0;
  }
  // Whatever was accepted is a setting the server can run with.
  const lorvane::EchoSettings& s = parsed->Settings;
  FUZZ_CHECK(s.TCPPort >= 1 && s.UDPPort >= 1);
  FUZZ_CHECK(s.MaxConnections >= 1 && s.MaxConnectionsPerAddress >= 1);
  FUZZ_CHECK(s.IdleTimeout >= std::chrono::seconds(1) && s.IdleTimeout <= std::chrono::days(1));
  FUZZ_CHECK(s.MaxConnectionTime >= std::chrono::seconds(1) &&
             s.MaxConnectionTime <= std::chrono::weeks(1));
  FUZZ_CHECK(s.UDPLimits.RatePerAddress >= 1 && s.UDPLimits.BurstPerAddress >= 1);
  FUZZ_CHECK(s.UDPLimits.Rate >= 1 && s.UDPLimits.Burst >= 1 && s.UDPLimits.MaxAddresses >= 1);
  FUZZ_CHECK(s.ListenAddresses.size() <= args.size());
  return 0;
}
