// A stand-in for a system utility in tests of code that starts programs. Its behaviour comes
// from the environment, which the tests set before starting it:
//   LORVANE_FAKE_MODE     "" (default): write the file LORVANE_FAKE_OUTPUT to standard output
//                         and, when LORVANE_FAKE_ARGS_LOG is set, the arguments to that file;
//                         "echo-args": write each argument as "[arg]\n" to standard output;
//                         "interleave": write two lines each to standard output and error,
//                         alternating; "sleep": wait a minute.
//   LORVANE_FAKE_STATUS   the exit status, 0 when unset.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::string readFile(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

void writeFile(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = env("LORVANE_FAKE_MODE");
  if (mode == "echo-args") {
    std::string out;
    for (int i = 1; i < argc; ++i) out.append("[").append(argv[i]).append("]\n");
    lorvane::WriteStdout(out);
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
      std::string lines;
      for (int i = 1; i < argc; ++i) lines.append(argv[i]).append("\n");
      writeFile(log, lines);
    }
  }
  return std::atoi(env("LORVANE_FAKE_STATUS").c_str());
}
