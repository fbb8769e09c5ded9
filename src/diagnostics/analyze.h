// Analyze: the fixed, ordered rules that turn the DNS outcome and the three probes' Stats
// into a list of issues with Russian explanations and actions. The rules' thresholds are in
// metrics/quality.h, their texts at the top of analyze.cc. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metrics/stats.h"
#include "platform/duration.h"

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

// The issues of one run, in rule order; never empty. `dnsError` is the lookup error's message,
// or none when the lookup succeeded; an absent record counts as zero in every count. The
// driver passes either an error with no addresses and no records, or no error with the TCP
// and UDP records (ICMP absent when it was skipped).
DiagnosticSummary Analyze(const std::string& server, const std::string& mode, int64_t tcpPort,
                          int64_t udpPort, const std::vector<std::string>& resolvedIPs,
                          const std::optional<std::string>& dnsError, Duration dnsLookupTime,
                          const std::optional<Stats>& icmp, const std::optional<Stats>& tcp,
                          const std::optional<Stats>& udp);

}  // namespace lorvane
