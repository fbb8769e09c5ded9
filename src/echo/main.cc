// lorvane-echo: the echo server that lorvane-diag measures against. Runs until it is asked
// to stop (Ctrl+C or SIGTERM; on Windows also Ctrl+Break, closing the console, logoff or
// shutdown), then prints what it has done.
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "echo/echo_options.h"
#include "echo/echo_server.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/stop_request.h"

namespace {

using namespace lorvane;

// "2024-05-06 07:08:09 ": local time, so that IT can match the log with the system's.
std::string timeStamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const LocalTime t = LocalTimeAt(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d ", t.Year, t.Month, t.Day,
                t.Hour, t.Minute, t.Second);
  return text;
}

// Under the Task Scheduler nothing reads the output: the log file, when asked for, gets
// the same lines. False when the log file can't be written.
bool report(const std::string& log_file, const std::string& text, bool error) {
  (error ? WriteStderr : WriteStdout)(text);
  if (log_file.empty()) return true;
  const std::filesystem::path path(std::u8string(log_file.begin(), log_file.end()));
  return AppendToFile(path, timeStamp() + text);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as the C runtime gives them: on Windows that avoids shell32, whose
  // user32 would keep the logoff and shutdown events from reaching the console handler.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto command = ParseEchoOptions(args);
  if (!command) {
    WriteStderr("lorvane-echo: " + command.error() + "\n");
    return 2;
  }
  if (command->Help) {
    WriteStdout(EchoUsage());
    return 0;
  }
  const std::string& log = command->LogFile;

  asio::io_context io(1);
  auto server = StartEchoServer(io, command->Settings);
  if (!server) {
    report(log, "lorvane-echo: " + server.error() + "\n", true);
    return 1;
  }
  StopWatchPtr watch = WatchStopRequests(io, [&] { StopEchoServer(**server); });
  if (!report(log, "lorvane-echo: listening on " + DescribeEndpoints(**server) +
                             "; limits: " + DescribeLimits(command->Settings) + "\n", false)) {
    WriteStderr("lorvane-echo: cannot write to the log file " + log + "\n");
    return 1;
  }
  io.run();
  report(log, "lorvane-echo: stopped.\n" + DescribeCounters(ReadEchoCounters(**server)), false);
  watch.reset();  // the output is written: a console handler that waits for it may return
  return 0;
}
