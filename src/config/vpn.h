// Bounded answers from lookups that may hang: the system resolver has no deadline of its own
// that the caller can set. Thread-safe.
#pragma once

#include <functional>
#include <string>

#include "metrics/duration.h"

namespace lorvane {

// Runs `lookup` on a thread of its own and returns its answer if it comes within `limit`,
// else false. A late lookup is abandoned: its thread is detached, keeps only its own share
// of the answer's slot, and ends by itself; neither the caller nor process exit waits for it.
bool AnswerWithin(std::function<bool()> lookup, Duration limit);

// True when the system resolver gives `host` at least one address (IPv4 or IPv6). Blocks for
// as long as the resolver takes.
bool HostResolves(const std::string& host);

}  // namespace lorvane
