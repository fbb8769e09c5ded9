#include "platform/stop_request.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <chrono>
#include <thread>

namespace lorvane {
namespace {

TEST(ActionForStopEvent, StopsOnEveryRequestButAnotherUsersLogoff) {
  struct Case {
    StopEvent event;
    bool service_session;
    StopAction want;
  };
  const Case cases[] = {
      {StopEvent::Interrupt, false, StopAction::Stop},
      {StopEvent::Interrupt, true, StopAction::Stop},
      {StopEvent::Break, false, StopAction::Stop},
      {StopEvent::Terminate, true, StopAction::Stop},
      {StopEvent::CloseConsole, false, StopAction::StopAndHold},
      {StopEvent::CloseConsole, true, StopAction::StopAndHold},
      {StopEvent::Logoff, false, StopAction::StopAndHold},
      {StopEvent::Logoff, true, StopAction::KeepRunning},
      {StopEvent::Shutdown, false, StopAction::StopAndHold},
      {StopEvent::Shutdown, true, StopAction::StopAndHold},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionForStopEvent(c.event, c.service_session), c.want)
        << static_cast<int>(c.event) << (c.service_session ? " in the services' session" : "");
  }
}

// Polls until `done` holds; generous, since the suite also runs under sanitizers and Wine.
template <typename Done>
bool waitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Each event this system has, delivered as the system delivers it, to a watch on a running
// io_context: the stop runs there, and a held request is let go only with the watch.
TEST(WatchStopRequests, StopsOnEachEventAndHoldsUntilTheOutputIsWritten) {
  const StopEvent events[] = {StopEvent::Interrupt, StopEvent::Break,
                              StopEvent::CloseConsole, StopEvent::Logoff,
                              StopEvent::Shutdown, StopEvent::Terminate};
  int delivered = 0;
  for (const StopEvent event : events) {
    SCOPED_TRACE(static_cast<int>(event));
    const StopAction action = ActionForStopEvent(event, RunsInServiceSession());
    asio::io_context io(1);
    auto work = asio::make_work_guard(io);
    std::atomic<bool> stopped{false};
    std::thread::id stopped_on;
    // The stop lets go of the only work, as a stopped server does: `io.run()` must then
    // return by itself.
    StopWatchPtr watch = WatchStopRequests(io, [&] {
      stopped_on = std::this_thread::get_id();
      stopped = true;
      work.reset();
    });
    std::thread runner([&] { io.run(); });
    const std::thread::id runner_id = runner.get_id();

    std::atomic<bool> returned{false};
    std::atomic<bool> taken{false};
    std::thread system([&] {
      taken = DeliverStopEvent(event);
      returned = true;
    });
    if (action == StopAction::KeepRunning) {
      EXPECT_TRUE(waitFor([&] { return returned.load(); }));
    } else {
      EXPECT_TRUE(waitFor([&] { return stopped || (returned && !taken); }));
    }
    // The handler of a held request must still be waiting, whatever time it has had.
    if (stopped && action == StopAction::StopAndHold) {
      EXPECT_FALSE(returned);
    }
    if (!stopped) {
      work.reset();
      io.stop();
    }
    runner.join();
    watch.reset();
    system.join();
    if (!taken && !stopped) continue;  // no such event here
    ++delivered;
    EXPECT_TRUE(taken);
    EXPECT_EQ(stopped.load(), action != StopAction::KeepRunning);
    if (stopped) {
      EXPECT_EQ(stopped_on, runner_id);
    }
  }
  EXPECT_GE(delivered, 2);
}

}  // namespace
}  // namespace lorvane
