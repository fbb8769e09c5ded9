#include "platform/console.h"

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

void WriteStdout(std::string_view utf8) { writeAll(STDOUT_FILENO, utf8); }
void WriteStderr(std::string_view utf8) { writeAll(STDERR_FILENO, utf8); }

bool StdoutIsCharDevice() {
  struct stat st{};
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

}  // namespace lorvane
