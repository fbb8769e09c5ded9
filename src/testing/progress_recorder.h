// ProgressRecorder: keeps every progress call a probe makes, for tests to inspect. Not
// thread-safe; the probes call back on the caller's thread.
#pragma once

#include <ostream>
#include <vector>

#include "probes/progress.h"

namespace lorvane {

struct ProgressCall {
  int64_t seq = 0;
  int64_t total = 0;
  Duration rtt{0};
  bool lost = false;

  bool operator==(const ProgressCall&) const = default;
};

// For readable test failures.
inline std::ostream& operator<<(std::ostream& out, const ProgressCall& call) {
  return out << "(" << call.seq << ", " << call.total << ", " << call.rtt.count() << " ns, "
             << (call.lost ? "lost" : "not lost") << ")";
}

struct ProgressRecorder {
  std::vector<ProgressCall> calls;

  ProgressFunc Func() {
    return [this](int64_t seq, int64_t total, Duration rtt, bool lost) {
      calls.push_back(ProgressCall{seq, total, rtt, lost});
    };
  }
};

}  // namespace lorvane
