#include "platform/console.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lorvane {

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// A write to a closed pipe then fails with EPIPE, which writeAll ignores. RunProcess starts
// its programs with SIGPIPE at its default.
void PrepareConsoleOutput() { ::signal(SIGPIPE, SIG_IGN); }

void WriteStdout(std::string_view utf8) { writeAll(STDOUT_FILENO, utf8); }
void WriteStderr(std::string_view utf8) { writeAll(STDERR_FILENO, utf8); }

bool StdoutIsCharDevice() {
  struct stat st{};
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

ConsoleFacts ReadConsoleFacts() { return {}; }

void WaitForEnterOnConsole(std::string_view) {}

}  // namespace lorvane
