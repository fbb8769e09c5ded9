#include "platform/stop_request.h"

#include <asio/signal_set.hpp>
#include <csignal>

namespace lorvane {

struct StopWatch {
  asio::signal_set Signals;
  std::function<void()> Stop;
};

bool RunsInServiceSession() { return false; }

void StopWatchDeleter::operator()(StopWatch* watch) const { delete watch; }

StopWatchPtr WatchStopRequests(asio::io_context& io, std::function<void()> stop) {
  StopWatchPtr w(new StopWatch{asio::signal_set(io, SIGINT, SIGTERM), std::move(stop)});
  // One wait, not renewed: a pending wait would keep `io` running after the stop. The
  // signals stay caught, so a second one while stopping does not kill the process.
  w->Signals.async_wait([&w = *w](const std::error_code& ec, int) {
    if (!ec) w.Stop();
  });
  return w;
}

bool DeliverStopEvent(StopEvent event) {
  if (event == StopEvent::Interrupt) return std::raise(SIGINT) == 0;
  if (event == StopEvent::Terminate) return std::raise(SIGTERM) == 0;
  return false;
}

}  // namespace lorvane
