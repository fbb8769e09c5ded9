#include "bench/bench_options.h"

#include <charconv>
#include <cstdio>

namespace lorvane {

namespace {

void fail(BenchArgs& args, const std::string& message) {
  if (args.Error.empty()) args.Error = message;
}

std::string compact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

BenchArgs ParseBenchArgs(int argc, char** argv) {
  BenchArgs args;
  args.Program = argc > 0 ? argv[0] : "";
  if (const size_t slash = args.Program.rfind('/'); slash != std::string::npos) {
    args.Program.erase(0, slash + 1);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      args.Help = true;
      continue;
    }
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos || eq == 2) {
      fail(args, "expected --name=value, got '" + arg + "'");
      continue;
    }
    args.Values[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  return args;
}

double TakeNumber(BenchArgs& args, const std::string& name, double fallback, double low,
                  double high) {
  const auto it = args.Values.find(name);
  if (it == args.Values.end()) return fallback;
  const std::string text = it->second;
  args.Values.erase(it);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !(value >= low && value <= high)) {
    fail(args, "--" + name + " wants a number from " + compact(low) + " to " + compact(high) +
                   ", got '" + text + "'");
    return fallback;
  }
  return value;
}

std::string TakeText(BenchArgs& args, const std::string& name, const std::string& fallback) {
  const auto it = args.Values.find(name);
  if (it == args.Values.end()) return fallback;
  std::string value = it->second;
  args.Values.erase(it);
  return value;
}

std::string FinishBenchArgs(BenchArgs& args) {
  if (args.Error.empty() && !args.Values.empty()) {
    fail(args, "unknown option --" + args.Values.begin()->first);
  }
  return args.Error.empty() ? "" : args.Program + ": " + args.Error + " (see --help)\n";
}

}  // namespace lorvane
