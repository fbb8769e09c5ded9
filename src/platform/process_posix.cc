#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace lorvane {

namespace {

// Closes the descriptor it holds when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// PATH, or the system's default search path when PATH is unset.
std::string searchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const size_t n = ::confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  path.resize(n - 1);
  return path;
}

// Reads until end of file; a read error ends the output where it is.
std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

// The exit status, or -1 when a signal ended the child.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `path` with the write end of the output pipe as its standard output and error and
// /dev/null as its standard input; signals start with their default handling.
bool spawn(const std::string& path, const std::vector<std::string>& args, int out, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  const bool prepared =
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO) == 0 &&
      posix_spawnattr_setsigmask(&attr, &none) == 0 &&
      posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  const bool started =
      prepared && posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace

std::string FindOnSearchPath(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return "";
  const std::string path = searchPath();
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find(':', begin);
    const std::string dir = path.substr(begin, end == std::string::npos ? end : end - begin);
    // An empty or relative entry would name the current directory or a place under it.
    if (!dir.empty() && dir.front() == '/') {
      const std::string candidate = dir.back() == '/' ? dir + program : dir + "/" + program;
      if (isExecutableFile(candidate)) return candidate;
    }
    if (end == std::string::npos) return "";
    begin = end + 1;
  }
}

ProcessResult RunProcess(std::stop_token stop, const std::string& program,
                         const std::vector<std::string>& args) {
  const std::string path = FindOnSearchPath(program);
  if (path.empty()) return {};
  return RunProgram(stop, path, args);
}

ProcessResult RunProgram(std::stop_token stop, const std::string& path,
                         const std::vector<std::string>& args) {
  ProcessResult result;
  if (path.empty() || path.front() != '/' || !isExecutableFile(path) || stop.stop_requested()) {
    return result;
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return result;
  Fd readEnd(ends[0]);
  pid_t pid = -1;
  {
    Fd writeEnd(ends[1]);
    if (!spawn(path, args, writeEnd.fd, pid)) return result;
  }  // our copy of the write end is closed, so the read ends when the child's copies close
  result.Started = true;
  {
    // Until the child is reaped its pid cannot be reused, so the kill reaches only it.
    std::stop_callback killOnStop(stop, [pid] { ::kill(pid, SIGKILL); });
    result.Output = readAll(readEnd.fd);
  }
  result.ExitStatus = reap(pid);
  return result;
}

}  // namespace lorvane
