#include "report/json_report.h"

#include <cmath>
#include <vector>

#include "platform/console.h"
#include "report/json_writer.h"

namespace lorvane {

namespace {

JsonValue strings(const std::vector<std::string>& list) {
  return JsonArray(list.begin(), list.end());
}

double roundedMs(Duration d) { return round(durationToMs(d), 3); }

JsonValue statsJson(const Stats& s) {
  return JsonObject{
      {"protocol", s.Protocol},
      {"sent", s.Sent},
      {"received", s.Received},
      {"lost", s.Lost},
      {"loss_percent", s.LossPercent},  // as stored, not rounded
      {"out_of_order", s.OutOfOrder},
      {"verdict", s.Verdict},
      {"verdict_message", s.VerdictMsg},
      {"min_rtt_ms", roundedMs(s.MinRTT)},
      {"max_rtt_ms", roundedMs(s.MaxRTT)},
      {"avg_rtt_ms", roundedMs(s.AvgRTT)},
      {"median_rtt_ms", roundedMs(s.MedianRTT)},
      {"jitter_ms", roundedMs(s.Jitter)},
  };
}

JsonValue issueJson(const Issue& issue) {
  return JsonObject{
      {"category", issue.Category},
      {"severity", issue.Severity},
      {"title", issue.Title},
      {"details", issue.Details},
      {"actions", strings(issue.Actions)},
  };
}

JsonValue summaryJson(const DiagnosticSummary& s) {
  JsonObject o;
  if (!s.ResolvedIPs.empty()) o.push_back({"resolved_ips", strings(s.ResolvedIPs)});
  if (!s.DNSError.empty()) o.push_back({"dns_error", s.DNSError});
  o.push_back({"dns_lookup_time_ms", s.DNSLookupTimeMs});
  JsonArray issues;
  for (const Issue& issue : s.Issues) issues.push_back(issueJson(issue));
  o.push_back({"issues", std::move(issues)});
  return o;
}

JsonValue gatewayJson(const GatewayCheck& g) {
  std::vector<double> ms;
  for (const Duration t : g.ConnectTimes) ms.push_back(roundedMs(t));
  JsonArray times(ms.begin(), ms.end());
  JsonObject o{
      {"host", g.Host},
      {"port", g.Port},
      {"attempts", g.Attempts},
      {"successes", g.Successes},
      {"connect_times_ms", std::move(times)},
  };
  if (!g.Error.empty()) o.push_back({"error", g.Error});
  return o;
}

// Counts with their share of the packets sent; without the server's stamps the jitters are
// null, and every loss is of unknown direction.
JsonValue detailJson(const DetailReport& d) {
  const UDPDirections& u = d.UDP;
  const auto percent = [&u](int64_t lost) { return PercentLost(u.Sent, u.Sent - lost); };
  const auto jitter = [&u](Duration j) { return u.Stamped ? JsonValue(roundedMs(j)) : nullptr; };
  return JsonObject{
      {"udp_lost_to_server", u.LostToServer},
      {"udp_lost_to_server_percent", percent(u.LostToServer)},
      {"udp_lost_from_server", u.LostFromServer},
      {"udp_lost_from_server_percent", percent(u.LostFromServer)},
      {"udp_lost_direction_unknown", u.LostUnknown},
      {"udp_lost_direction_unknown_percent", percent(u.LostUnknown)},
      {"udp_jitter_to_server_ms", jitter(u.JitterToServer)},
      {"udp_jitter_from_server_ms", jitter(u.JitterFromServer)},
      {"udp_duplicates", u.Duplicates},
      {"gateway", d.Gateway ? gatewayJson(*d.Gateway) : JsonValue(nullptr)},
      {"conclusions", strings(d.Conclusions)},
  };
}

JsonValue optionalStats(const std::optional<Stats>& s) {
  return s ? statsJson(*s) : JsonValue(nullptr);
}

}  // namespace

double round(double value, int places) {
  const double p = std::pow(10.0, places);
  return std::round(value * p) / p;  // std::round takes halves away from zero
}

std::string MarshalJSON(const Stats& stats) { return FormatJsonCompact(statsJson(stats)); }

std::string formatJSON(const FullReport& r) {
  JsonObject o{
      {"timestamp", r.Timestamp},
      {"server", r.Server},
      {"connection_mode", r.ConnectionMode},
      {"tcp_port", r.TCPPort},
      {"udp_port", r.UDPPort},
      {"packet_count", r.PacketCount},
      // null, not [], after a failed lookup
      {"resolved_ips", r.ResolvedIPs.empty() ? JsonValue(nullptr) : strings(r.ResolvedIPs)},
      {"dns_lookup_time_ms", r.DNSLookupTimeMs},
  };
  // A skipped ICMP probe leaves its member out; absent TCP and UDP records are null.
  if (r.ICMP) o.push_back({"icmp", statsJson(*r.ICMP)});
  o.push_back({"tcp", optionalStats(r.TCP)});
  o.push_back({"udp", optionalStats(r.UDP)});
  o.push_back({"overall_verdict", r.OverallVerdict});
  o.push_back({"verdict_message", r.VerdictMessage});
  // The driver always sets it before printing; null would mark a report printed too early.
  o.push_back({"troubleshooting",
               r.Troubleshooting ? summaryJson(*r.Troubleshooting) : JsonValue(nullptr)});
  // Only with -detail: without it the document is as it always was.
  if (r.Detail) o.push_back({"detail", detailJson(*r.Detail)});
  std::string text = FormatJsonIndented(o);
  text.push_back('\n');
  return text;
}

void printJSON(const FullReport& report) { WriteStdout(formatJSON(report)); }

}  // namespace lorvane
