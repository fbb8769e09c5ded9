// GNU-style command lines, as lorvane-echo and lorvane-loadgen take them: "--name=value" or
// "--name value", and "-h" or "--help". Each program passes its own table of options and
// puts the errors in its own words. Thread-safe as far as the options' Apply functions are.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace lorvane {

// One option a program takes, always with a value.
struct GnuOption {
  std::string_view Name;  // without the leading "--"
  // Takes the option's value; false when the value is not one the option accepts.
  std::function<bool(const std::string& value)> Apply;
};

// What was wrong with a command line; the program words it.
struct OptionError {
  enum class Kind {
    UnexpectedArgument,  // an argument that is not "--name...", held in Argument as given
    MissingValue,        // "--Name" was the last argument
    UnknownOption,       // Name is not in the table
    BadValue,            // the option's Apply refused Value
  };
  Kind What = Kind::UnexpectedArgument;
  std::string Argument;
  std::string Name;  // without the leading "--"
  std::string Value;
};

// Applies `args` (the arguments after the program name) in order and stops at the first
// error. True when -h or --help was among them; the other arguments are checked all the same.
std::expected<bool, OptionError> ParseGnuOptions(std::span<const std::string> args,
                                                 std::span<const GnuOption> options);

}  // namespace lorvane
