// CheckGateway: whether the RD Gateway accepts TCP connections, by a few timed connects one
// after another. Nothing is sent; each connection is closed as soon as it is made. Separate
// calls share nothing; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/duration.h"

namespace lorvane {

// The RD Gateway's HTTPS port, and how many connects the check makes.
inline constexpr int64_t GatewayPort = 443;
inline constexpr int64_t GatewayAttempts = 3;
// One connect's limit: room for a lost SYN to be sent again, and at most 9 s for the check.
inline constexpr Duration GatewayConnectLimit = std::chrono::seconds(3);

struct GatewayCheck {
  std::string Host;
  int64_t Port = 0;
  int64_t Attempts = 0;
  int64_t Successes = 0;
  std::vector<Duration> ConnectTimes;  // of the attempts that connected, in order
  std::string Error;  // why the last failed attempt failed; empty when none failed
  bool NameNotFound = false;  // the lookup of Host failed, and with it every attempt

  bool operator==(const GatewayCheck&) const = default;
};

// Resolves `host` once (the system resolver's limits apply), then makes `attempts` connects
// to its addresses, each timed from its start on the monotonic clock and given up after
// `limit`. A failed lookup fails every attempt with its message.
// REQUIRES: attempts >= 0, limit > 0.
GatewayCheck CheckGateway(const std::string& host, int64_t port, int64_t attempts,
                          Duration limit);

}  // namespace lorvane
