// A stand-in for a system utility in tests of code that starts programs. Its behaviour comes
// from the environment, which the tests set before starting it:
//   LORVANE_FAKE_MODE     "" (default): write the file LORVANE_FAKE_OUTPUT to standard output
//                         and, when LORVANE_FAKE_ARGS_LOG is set, the arguments to that file;
//                         "echo-args": write each argument as "[arg]\n" to standard output;
//                         "interleave": write two lines each to standard output and error,
//                         alternating; "sleep": wait a minute.
//   LORVANE_FAKE_STATUS   the exit status, 0 when unset.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/console.h"

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = env("LORVANE_FAKE_MODE");
  if (mode == "echo-args") {
    for (int i = 1; i < argc; ++i) lorvane::WriteStdout("[" + std::string(argv[i]) + "]\n");
  } else if (mode == "interleave") {
    lorvane::WriteStdout("out 1\n");
    lorvane::WriteStderr("err 1\n");
    lorvane::WriteStdout("out 2\n");
    lorvane::WriteStderr("err 2\n");
  } else if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::minutes(1));
  } else {
    if (const std::string output = env("LORVANE_FAKE_OUTPUT"); !output.empty()) {
      lorvane::WriteStdout(readFile(output));
    }
    if (const std::string log = env("LORVANE_FAKE_ARGS_LOG"); !log.empty()) {
      std::ofstream out(log, std::ios::binary);
      for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
  }
  return std::atoi(env("LORVANE_FAKE_STATUS").c_str());
}
