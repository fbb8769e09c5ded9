// The command-line options: parsing, the usage listing, and the number and truth-word forms
// they accept. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace lorvane {

// The ten options' values after parsing; an option not given holds its default.
struct OptionValues {
  std::string Server;  // "server"; empty when not given
  std::string Preset;  // "preset"; empty when not given
  int64_t TCPPort = 0;
  int64_t UDPPort = 0;
  int64_t Count = 0;
  int64_t Rate = 0;
  int64_t Timeout = 0;  // milliseconds
  bool NoICMP = false;
  bool JSON = false;
  bool Detail = false;
  std::set<std::string> Given;  // names of the options that the command line set
};

// Parsing that ends the process instead of yielding values: the help request (status 0) or
// an option error (status 2), with the text that goes to standard error.
struct OptionsExit {
  int Status = 0;
  std::string Text;
};

// Parses `args` (the program's path first, as invoked) against the ten options. The
// defaults of tcp-port, udp-port, count, rate, timeout, no-icmp, json and detail are `record`'s
// values, as config.json left them.
std::expected<OptionValues, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                       const Config& record);

// The usage listing for `program` with the defaults taken from `record`.
std::string UsageText(std::string_view program, const Config& record);

// A signed 64-bit integer: optional sign, then decimal, 0x/0X hexadecimal, 0o/0O or bare
// leading 0 octal, or 0b/0B binary, with single underscores allowed between digits (and
// after a base prefix). The error is the tail of the option error's message:
// ValueSyntaxError or ValueRangeError.
inline constexpr const char* ValueSyntaxError = "parse error";
inline constexpr const char* ValueRangeError = "value out of range";
std::expected<int64_t, std::string> ParseInteger(std::string_view text);

// 1, t, T, true, True, TRUE are true; 0, f, F, false, False, FALSE are false; else nothing.
std::optional<bool> ParseTruthWord(std::string_view text);

}  // namespace lorvane
