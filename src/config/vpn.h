// VPN detection: CheckIfVPNConnected, and the bounded lookup it is made of (the system
// resolver has no deadline of its own that the caller can set). Thread-safe.
#pragma once

#include <functional>
#include <string>

#include "platform/duration.h"

namespace lorvane {

// Runs `lookup` on a thread of its own and returns its answer if it comes within `limit`,
// else false. A late lookup is abandoned: its thread is detached, keeps only its own share
// of the answer's slot, and ends by itself; neither the caller nor process exit waits for it.
bool AnswerWithin(std::function<bool()> lookup, Duration limit);

// True when the system resolver gives `host` at least one address (IPv4 or IPv6). Blocks for
// as long as the resolver takes.
bool HostResolves(const std::string& host);

// True when VPNServerHost resolves to at least one address within 700 ms. A lookup still
// running then is abandoned; nothing ever waits for it, at exit either.
bool CheckIfVPNConnected();

}  // namespace lorvane
