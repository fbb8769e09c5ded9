// Analyze: the fixed, ordered rules that turn the DNS outcome and the three probes' Stats
// into a list of issues with Russian explanations and actions. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "metrics/duration.h"
#include "metrics/stats.h"

namespace lorvane {

// "OK", "INFO", "WARNING" or "CRITICAL".
using Severity = std::string;

struct Issue {
  std::string Category;  // upper snake case, e.g. "UDP_BLOCKED_BY_ISP"
  lorvane::Severity Severity;  // "OK", "INFO", "WARNING" or "CRITICAL"
  std::string Title;
  std::string Details;
  std::vector<std::string> Actions;  // display order; never empty

  bool operator==(const Issue&) const = default;
};

struct DiagnosticSummary {
  std::vector<std::string> ResolvedIPs;
  std::string DNSError;         // empty when the lookup succeeded
  double DNSLookupTimeMs = 0;   // durationToMs of the lookup
  std::vector<Issue> Issues;

  bool operator==(const DiagnosticSummary&) const = default;
};

}  // namespace lorvane
