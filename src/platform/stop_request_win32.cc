// Asio first: it sets up the socket headers (FD_SETSIZE among them) before windows.h, as
// every other file that includes it does.
#include "platform/stop_request.h"

#include <asio/post.hpp>
#include <mutex>
#include <optional>

#include <windows.h>

namespace lorvane {

struct StopWatch {
  asio::io_context& Io;
  std::function<void()> Stop;
};

namespace {

// The handler is a plain function run on a thread of the system's: it finds the watch here.
struct Registry {
  std::mutex Mutex;
  StopWatch* Watch = nullptr;
  // Set once the watch is released; manual-reset, and never closed, since a handler may
  // still be waiting on it when the process ends.
  HANDLE Released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

Registry& registry() {
  static Registry r;
  return r;
}

std::optional<StopEvent> fromConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: return StopEvent::Interrupt;
    case CTRL_BREAK_EVENT: return StopEvent::Break;
    case CTRL_CLOSE_EVENT: return StopEvent::CloseConsole;
    case CTRL_LOGOFF_EVENT: return StopEvent::Logoff;
    case CTRL_SHUTDOWN_EVENT: return StopEvent::Shutdown;
    default: return std::nullopt;
  }
}

BOOL WINAPI onConsoleEvent(DWORD type) {
  const std::optional<StopEvent> event = fromConsoleEvent(type);
  if (!event) return FALSE;
  const StopAction action = ActionForStopEvent(*event, RunsInServiceSession());
  if (action == StopAction::KeepRunning) return TRUE;
  Registry& r = registry();
  {
    std::lock_guard lock(r.Mutex);
    // Released already: the final output is written, the default handling may end us.
    if (r.Watch == nullptr) return FALSE;
    asio::post(r.Watch->Io, r.Watch->Stop);
  }
  if (action == StopAction::StopAndHold) WaitForSingleObject(r.Released, INFINITE);
  return TRUE;
}

}  // namespace

bool RunsInServiceSession() {
  DWORD session = 0;
  return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
}

void StopWatchDeleter::operator()(StopWatch* watch) const {
  Registry& r = registry();
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  {
    std::lock_guard lock(r.Mutex);
    r.Watch = nullptr;
  }
  SetEvent(r.Released);
  delete watch;
}

StopWatchPtr WatchStopRequests(asio::io_context& io, std::function<void()> stop) {
  Registry& r = registry();
  StopWatchPtr w(new StopWatch{io, std::move(stop)});
  {
    std::lock_guard lock(r.Mutex);
    r.Watch = w.get();
  }
  ResetEvent(r.Released);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  return w;
}

bool DeliverStopEvent(StopEvent event) {
  switch (event) {
    case StopEvent::Interrupt: return onConsoleEvent(CTRL_C_EVENT);
    case StopEvent::Break: return onConsoleEvent(CTRL_BREAK_EVENT);
    case StopEvent::CloseConsole: return onConsoleEvent(CTRL_CLOSE_EVENT);
    case StopEvent::Logoff: return onConsoleEvent(CTRL_LOGOFF_EVENT);
    case StopEvent::Shutdown: return onConsoleEvent(CTRL_SHUTDOWN_EVENT);
    case StopEvent::Terminate: return false;
  }
  return false;
}

}  // namespace lorvane
