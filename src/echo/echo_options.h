// The command line of lorvane-echo: its GNU-style options (see cli/gnu_options.h)
// turned into EchoSettings, and the usage text. Pure functions, thread-safe.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "echo/echo_server.h"

namespace lorvane {

struct EchoCommand {
  EchoSettings Settings;
  bool Help = false;  // --help or -h: print EchoUsage and exit 0
  // --log-file: where the start line and the counters are appended as well (UTF-8 path);
  // empty for none.
  std::string LogFile;
};

// `args` are the arguments after the program name. The error names the option and what
// it expects, ready to print after "lorvane-echo: ".
std::expected<EchoCommand, std::string> ParseEchoOptions(std::span<const std::string> args);

std::string EchoUsage();

}  // namespace lorvane
