// FullReport: the record of one run, filled by the driver and read by the verdict and
// both output forms. Field order is the order of the JSON document's members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/analyze.h"
#include "metrics/directions.h"
#include "metrics/stats.h"
#include "probes/gateway_check.h"

namespace lorvane {

// The detail section (the -detail option): the UDP flow by direction, the RD Gateway check
// (absent inside the VPN, where it isn't made) and one conclusion per finding.
struct DetailReport {
  UDPDirections UDP;
  std::optional<GatewayCheck> Gateway;
  std::vector<std::string> Conclusions;
};

struct FullReport {
  std::string Timestamp;  // RFC 3339, local time, to the second
  std::string Server;
  std::string ConnectionMode;
  int64_t TCPPort = 0;
  int64_t UDPPort = 0;
  int64_t PacketCount = 0;
  std::vector<std::string> ResolvedIPs;  // resolver order; empty after a failed lookup
  double DNSLookupTimeMs = 0;
  std::optional<Stats> ICMP;  // absent when skipped or the lookup failed
  std::optional<Stats> TCP;   // absent only when the lookup failed
  std::optional<Stats> UDP;   // absent only when the lookup failed
  VerdictStatus OverallVerdict;
  std::string VerdictMessage;
  std::optional<DiagnosticSummary> Troubleshooting;  // present once the report is printed
  std::optional<DetailReport> Detail;  // only with -detail, after a successful lookup
};

}  // namespace lorvane
