// The requests to end the process that a server should answer by stopping cleanly: SIGINT
// and SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the console window, logoff and shutdown
// on Windows. Windows ends the process as soon as its handler for the last three returns,
// so that handler holds on until the program releases the watch, after its final output.
// One watch at a time per process; ActionForStopEvent is pure and thread-safe.
#pragma once

// A standard header before Asio's: Asio's inline code differs with what the standard
// library has declared before it, and a file that differs from the others can break them
// all (the linker keeps one copy of each inline function).
#include <functional>
#include <memory>

#include <asio/io_context.hpp>

namespace lorvane {

enum class StopEvent {
  Interrupt,     // Ctrl+C; SIGINT
  Break,         // Ctrl+Break (Windows)
  CloseConsole,  // the console window is closed (Windows)
  Logoff,        // a user logs off (Windows)
  Shutdown,      // the system shuts down (Windows)
  Terminate,     // SIGTERM (POSIX)
};

enum class StopAction {
  KeepRunning,
  Stop,         // the process lives on after the request has been taken
  StopAndHold,  // the system ends the process once the request has been taken: hold it
                // until the final output is written
};

// `service_session`: the process runs in the services' session (Windows session 0, as a
// scheduled task that runs whether a user is logged on or not), where a logoff is some
// other user's leaving and not a reason to stop.
StopAction ActionForStopEvent(StopEvent event, bool service_session);

// Whether this process runs in the services' session (always false on POSIX).
bool RunsInServiceSession();

struct StopWatch;
struct StopWatchDeleter {
  void operator()(StopWatch* watch) const;
};
// Destroying the watch says that the final output is written: a held request is let go
// (and Windows then ends the process), and later requests get the system's default.
using StopWatchPtr = std::unique_ptr<StopWatch, StopWatchDeleter>;

// Runs `stop` on the thread that runs `io` at a request whose action is not KeepRunning (on
// POSIX the first such signal). The watch keeps no work of its own in `io`, so `io.run()`
// returns once the stopped server's operations have ended.
// REQUIRES: `io` outlives the watch; on POSIX the watch is destroyed while `io` is not run
// by another thread.
StopWatchPtr WatchStopRequests(asio::io_context& io, std::function<void()> stop);

// For tests: delivers `event` the way the system does, and returns once the process's
// handler has returned (on Windows the handler itself is called on this thread). False when
// this system has no such event.
bool DeliverStopEvent(StopEvent event);

}  // namespace lorvane
