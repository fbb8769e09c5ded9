// lorvane-rusage: runs a command and writes down its CPU time and peak memory, for the
// benchmark to compare whole runs of the measuring tools. Built static and kept to the C
// library, so that the copy of itself that the child starts from weighs next to nothing
// (a child's peak memory counts from before its exec).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: lorvane-rusage FILE COMMAND [ARGUMENTS...]\n"
               "Runs COMMAND and writes \"<user s> <system s> <peak resident KiB> <exit status>\"\n"
               "to FILE. Exits with the command's status.\n",
               stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("lorvane-rusage: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("lorvane-rusage: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("lorvane-rusage: wait");
      return 1;
    }
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror("lorvane-rusage: open");
    return 1;
  }
  std::fprintf(out, "%ld.%06ld %ld.%06ld %ld %d\n", static_cast<long>(usage.ru_utime.tv_sec),
               static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
               static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss, code);
  std::fclose(out);
  return code;
}
