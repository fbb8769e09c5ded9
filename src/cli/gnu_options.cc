#include "cli/gnu_options.h"

#include <algorithm>

namespace lorvane {

std::expected<bool, OptionError> ParseGnuOptions(std::span<const std::string> args,
                                                 std::span<const GnuOption> options) {
  using Kind = OptionError::Kind;
  bool help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (!arg.starts_with("--") || arg.size() == 2) {
      return std::unexpected(
          OptionError{.What = Kind::UnexpectedArgument, .Argument = arg, .Name = {}, .Value = {}});
    }
    std::string name = arg.substr(2);
    std::string value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return std::unexpected(
          OptionError{.What = Kind::MissingValue, .Argument = arg, .Name = name, .Value = {}});
    }
    const auto option = std::ranges::find(options, name, &GnuOption::Name);
    if (option == options.end() || !option->Apply(value)) {
      return std::unexpected(
          OptionError{.What = option == options.end() ? Kind::UnknownOption : Kind::BadValue,
                      .Argument = arg,
                      .Name = name,
                      .Value = value});
    }
  }
  return help;
}

}  // namespace lorvane
