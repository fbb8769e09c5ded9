#include "config/vpn.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "config/hosts.h"

namespace lorvane {

namespace {

constexpr Duration kVPNLookupLimit = std::chrono::milliseconds(700);

// Shared by the caller and the lookup's thread; whichever lets go last frees it.
struct AnswerSlot {
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  bool answer = false;
};

}  // namespace

bool AnswerWithin(std::function<bool()> lookup, Duration limit) {
  auto slot = std::make_shared<AnswerSlot>();
  try {
    std::thread([slot, lookup = std::move(lookup)] {
      const bool answer = lookup();
      std::lock_guard lock(slot->mu);
      slot->done = true;
      slot->answer = answer;
      slot->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread, no lookup: counts as no answer
  }
  std::unique_lock lock(slot->mu);
  if (!slot->done_cv.wait_for(lock, limit, [&] { return slot->done; })) return false;
  return slot->answer;
}

bool HostResolves(const std::string& host) {
  // Synchronous resolution runs on this thread; the io_context starts no thread of its own.
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  std::error_code ec;
  const auto results = resolver.resolve(host, "", ec);
  return !ec && !results.empty();
}

bool CheckIfVPNConnected() {
  return AnswerWithin([] { return HostResolves(std::string(VPNServerHost)); }, kVPNLookupLimit);
}

}  // namespace lorvane
