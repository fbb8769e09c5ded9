// The command lines of the benchmark programs: "--name=value" arguments only, each name read
// by the program once. Plain values; not shared between threads.
#pragma once

#include <map>
#include <string>

namespace lorvane {

struct BenchArgs {
  std::string Program;                        // for messages
  std::map<std::string, std::string> Values;  // by name, without the dashes
  std::string Error;                          // the first problem found; empty when none
  bool Help = false;                          // -h or --help was given
};

BenchArgs ParseBenchArgs(int argc, char** argv);

// The value of `name`, taken out of `args`; `fallback` when it was not given. A value that
// is not a number within [low, high] sets args.Error.
double TakeNumber(BenchArgs& args, const std::string& name, double fallback, double low,
                  double high);
std::string TakeText(BenchArgs& args, const std::string& name, const std::string& fallback);

// After every Take: a name that nobody took is an error. Returns the message for standard
// error, empty when the command line was good.
std::string FinishBenchArgs(BenchArgs& args);

}  // namespace lorvane
