#include "client/driver.h"

#include <chrono>
#include <cstdio>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error_text.h"

namespace lorvane {

namespace {

// The driver's own console texts.
constexpr std::string_view kConfigErrorPrefix = "Ошибка загрузки конфигурации: ";
constexpr std::string_view kDNSFailureVerdict = "Сбой DNS: сервер не найден.";

// Colour only on a character device (a console or terminal); nothing else is looked at.
bool supportsColor() { return StdoutIsCharDevice(); }

void showBanner(const Config& /*config*/, bool /*color*/) {
  // printBanner(config, color) is called here once the banner is in the tree.
}

std::string timestampNow() {
  return FormatTimestamp(LocalTimeAt(UnixNanosNow() / 1'000'000'000));
}

std::string joinAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

// Step 7: no probe runs after a failed lookup; the verdict is POOR without evaluation.
int finishAfterDNSFailure(const Config& config, bool /*color*/, const DNSOutcome& dns,
                          FullReport& report) {
  if (!config.JSONOutput) WriteStdout(DNSFailureLine(dns));
  // report.Troubleshooting = Analyze(server, mode, ports, {}, dns error, dns.Elapsed, none).
  report.OverallVerdict = "POOR";
  report.VerdictMessage = std::string(kDNSFailureVerdict);
  // Console: printTroubleshooting(*report.Troubleshooting, color). JSON: printJSON(report).
  return 0;
}

// Steps 9 to 14: the probes, the diagnostics, the verdict and the output.
int runProbesAndReport(const Config& /*config*/, bool /*color*/, const DNSOutcome& /*dns*/,
                       FullReport& /*report*/) {
  // ICMP stage unless config.SkipICMP, then the TCP and UDP stages, Analyze,
  // evaluateOverallVerdict and the printers are called here as their parts arrive.
  return 0;
}

}  // namespace

DNSOutcome ResolveServer(const std::string& server) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  DNSOutcome out;
  const auto start = std::chrono::steady_clock::now();
  const auto results = resolver.resolve(server, "", out.Error);
  out.Elapsed = std::chrono::steady_clock::now() - start;
  if (out.Error) {
    out.ErrorMessage = ErrorMessage(out.Error);
    return out;
  }
  for (const auto& entry : results) {
    try {
      out.Addresses.push_back(entry.endpoint().address().to_string());
    } catch (const std::system_error&) {
      // An address without a text form is left out.
    }
  }
  // An answer without addresses is a name that was not found.
  if (out.Addresses.empty()) {
    out.Error = asio::error::host_not_found;
    out.ErrorMessage = ErrorMessage(out.Error);
  }
  return out;
}

std::string FormatTimestamp(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  std::string out = buf;
  if (t.OffsetSeconds == 0) return out + "Z";
  int minutes = t.OffsetSeconds / 60;  // whole minutes; a zone's odd seconds are dropped
  char sign = '+';
  if (minutes < 0) {
    sign = '-';
    minutes = -minutes;
  }
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  return out + buf;
}

FullReport NewReport(const Config& config, const DNSOutcome& dns, std::string timestamp) {
  FullReport r;
  r.Timestamp = std::move(timestamp);
  r.Server = config.Server;
  r.ConnectionMode = config.ConnectionMode;
  r.TCPPort = config.TCPPort;
  r.UDPPort = config.UDPPort;
  r.PacketCount = config.PacketCount;
  r.ResolvedIPs = dns.Addresses;
  r.DNSLookupTimeMs = durationToMs(dns.Elapsed);
  return r;
}

std::string DNSStageLine(const std::string& server) {
  return "👉 [1/4] DNS резолвинг хоста " + server + "...\n";
}

std::string DNSFailureLine(const DNSOutcome& dns) {
  return "   ❌ Ошибка разрешения имени: " + dns.ErrorMessage + "\n\n";
}

std::string DNSSuccessLine(const DNSOutcome& dns) {
  char ms[64];
  std::snprintf(ms, sizeof ms, "%.1f", durationToMs(dns.Elapsed));
  return "   ✅ IP адрес: " + joinAddresses(dns.Addresses) + " (DNS lookup: " + ms + " ms)\n\n";
}

int RunClient(const std::vector<std::string>& args) {
  const auto loaded = LoadConfig(args);
  if (!loaded) {
    WriteStderr(std::string(kConfigErrorPrefix) + loaded.error() + "\n");
    return 1;
  }
  const Config& config = *loaded;
  const bool color = supportsColor() && !config.JSONOutput;
  if (!config.JSONOutput) showBanner(config, color);

  if (!config.JSONOutput) WriteStdout(DNSStageLine(config.Server));
  const DNSOutcome dns = ResolveServer(config.Server);
  FullReport report = NewReport(config, dns, timestampNow());
  if (dns.Error) return finishAfterDNSFailure(config, color, dns, report);
  if (!config.JSONOutput) WriteStdout(DNSSuccessLine(dns));
  return runProbesAndReport(config, color, dns, report);
}

}  // namespace lorvane
