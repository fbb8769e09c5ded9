#include <asio/signal_set.hpp>
#include <csignal>

#include "platform/stop_request.h"

namespace lorvane {

struct StopWatch {
  asio::signal_set Signals;
  std::function<void()> Stop;
};

namespace {

void awaitSignal(StopWatch& w) {
  w.Signals.async_wait([&w](const std::error_code& ec, int) {
    if (ec) return;
    w.Stop();
    awaitSignal(w);
  });
}

}  // namespace

bool RunsInServiceSession() { return false; }

void StopWatchDeleter::operator()(StopWatch* watch) const { delete watch; }

StopWatchPtr WatchStopRequests(asio::io_context& io, std::function<void()> stop) {
  StopWatchPtr w(new StopWatch{asio::signal_set(io, SIGINT, SIGTERM), std::move(stop)});
  awaitSignal(*w);
  return w;
}

bool DeliverStopEvent(StopEvent event) {
  if (event == StopEvent::Interrupt) return std::raise(SIGINT) == 0;
  if (event == StopEvent::Terminate) return std::raise(SIGTERM) == 0;
  return false;
}

}  // namespace lorvane
