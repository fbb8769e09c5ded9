// lorvane-echo: the echo server that lorvane-diag measures against. Runs until SIGINT or
// SIGTERM (Ctrl+C or Ctrl+Break on Windows), then prints what it has done.
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <csignal>
#include <string>
#include <vector>

#include "echo/echo_options.h"
#include "echo/echo_server.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  using namespace lorvane;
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

  asio::io_context io(1);
  auto server = StartEchoServer(io, command->Settings);
  if (!server) {
    WriteStderr("lorvane-echo: " + server.error() + "\n");
    return 1;
  }

  asio::signal_set signals(io, SIGINT, SIGTERM);
#ifdef SIGBREAK  // Ctrl+Break in a Windows console
  signals.add(SIGBREAK);
#endif
  signals.async_wait([&](const std::error_code& ec, int) {
    if (ec) return;
    StopEchoServer(**server);
  });

  WriteStdout("lorvane-echo: listening on " + DescribeEndpoints(**server) + "; limits: " +
              DescribeLimits(command->Settings) + "\n");
  io.run();
  WriteStdout("lorvane-echo: stopped.\n" + DescribeCounters(ReadEchoCounters(**server)));
  return 0;
}
