#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lorvane {

namespace {

// Closes the descriptor when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::optional<std::string>, FileProblem> ReadRegularFile(
    const std::filesystem::path& path, uint64_t maxBytes) {
  struct stat st {};
  // stat follows links, so a link to /dev/zero is judged by what it points to.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileProblem::NotRegular);
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return std::unexpected(FileProblem::TooLarge);
  // Non-blocking, in case the file was replaced by a pipe since: opening a pipe for reading
  // would wait for a writer. It makes no difference to reading a regular file.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return std::nullopt;
  if (::fstat(file.fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileProblem::NotRegular);

  std::string content;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    // A file that grows while it is read is refused like one that was large already.
    if (content.size() > maxBytes) return std::unexpected(FileProblem::TooLarge);
  }
  return content;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return ::close(fd) == 0 && text.empty();
}

}  // namespace lorvane
