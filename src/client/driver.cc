#include "client/driver.h"

#include <chrono>
#include <cstdio>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "diagnostics/analyze.h"
#include "diagnostics/detail.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error_text.h"
#include "probes/gateway_check.h"
#include "probes/icmp_probe.h"
#include "probes/tcp_probe.h"
#include "probes/udp_probe.h"
#include "report/banner.h"
#include "report/progress.h"
#include "report/console_report.h"
#include "report/json_report.h"
#include "report/verdict.h"
#include "text/format.h"

namespace lorvane {

namespace {

// The driver's own console texts.
constexpr std::string_view kConfigErrorPrefix = "Ошибка загрузки конфигурации: ";
constexpr std::string_view kICMPStageLine = "👉 [2/4] Запуск ICMP Ping (базовая доступность IP)...\n";
constexpr std::string_view kICMPBlockedLine =
    "   ⚠️  ICMP заблокирован файрволом или провайдером (это частая норма, продолжаем диагностику "
    "TCP/UDP)\n";
constexpr std::string_view kICMPSummaryLine =
    "   ✅  ICMP: %d/%d получено (потери %.0f%%), RTT avg: %.1f ms\n";
constexpr std::string_view kTCPStageLine =
    "👉 [3/4] Запуск TCP Ping (%d пакетов, %d пак/сек на порт %d)...\n";
// A blank line, then the prompt, left on the line where Enter is typed.
constexpr std::string_view kHoldWindowPrompt = "\nНажмите Enter, чтобы закрыть окно...";
constexpr std::string_view kUDPStageLine =
    "👉 [4/4] Запуск UDP Ping (КРИТИЧНО ДЛЯ RDP: %d пакетов, %d пак/сек на порт %d)...\n";
// With -detail, over the internet.
constexpr std::string_view kGatewayStageLine = "👉 [+] Проверка доступности RD Gateway %s:%d...\n";

// The driver never cancels a probe.
const std::stop_token kNeverCancelled;

// The ICMP probe's count.
constexpr int64_t kICMPCount = 4;

// Colour only on a character device (a console or terminal); nothing else is looked at.
bool supportsColour() { return StdoutIsCharDevice(); }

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

// After a failed lookup no probe runs; the verdict is POOR without evaluation.
int finishAfterDNSFailure(const Config& config, bool colour, const DNSOutcome& dns,
                          FullReport& report) {
  if (!config.JSONOutput) WriteStdout(DNSFailureLine(dns));
  report.Troubleshooting =
      Analyze(config.Server, config.ConnectionMode, config.TCPPort, config.UDPPort, {},
              dns.Addresses.error(), dns.Elapsed, std::nullopt, std::nullopt, std::nullopt);
  setDNSFailureVerdict(report);
  if (config.JSONOutput) {
    printJSON(report);
  } else {
    printTroubleshooting(report.Troubleshooting, colour);
  }
  return 0;
}

// The progress callback of one echo probe: draws the progress line in console mode only.
ProgressFunc progressLine(const Config& config, bool colour, std::string_view label) {
  if (config.JSONOutput) return [](int64_t, int64_t, Duration, bool) {};
  return [label, colour](int64_t seq, int64_t total, Duration rtt, bool lost) {
    printProgressBar(label, seq, total, rtt, lost, colour);
  };
}

void runICMPStage(const Config& config, const std::string& target, FullReport& report) {
  if (config.SkipICMP) return;
  if (!config.JSONOutput) WriteStdout(kICMPStageLine);
  report.ICMP = RunICMP(kNeverCancelled, target, kICMPCount);
  if (config.JSONOutput) return;
  const Stats& icmp = *report.ICMP;
  if (icmp.LossPercent == 100) {
    WriteStdout(kICMPBlockedLine);
  } else {
    WriteStdout(FormatText(kICMPSummaryLine, icmp.Received, icmp.Sent, icmp.LossPercent,
                           durationToMs(icmp.AvgRTT)));
  }
  WriteStdout("\n");
}

// One echo probe's stage: its stage line, the probe drawing its progress line, an empty line.
// `probe` takes the progress callback and returns what the probe measured.
template <typename Probe>
auto runEchoStage(const Config& config, bool colour, std::string_view stageLine, int64_t port,
                  std::string_view label, Probe probe) {
  if (!config.JSONOutput) {
    WriteStdout(FormatText(stageLine, config.PacketCount, config.PacketRate, port));
  }
  auto measured = probe(progressLine(config, colour, label));
  if (!config.JSONOutput) WriteStdout("\n");
  return measured;
}

// The detail section: the UDP flow by direction and, over the internet, the RD Gateway.
DetailReport runDetailStage(const Config& config, const std::vector<EchoRecord>& echoes) {
  DetailReport detail;
  detail.UDP = SplitByDirection(echoes);
  if (config.ConnectionMode != "ovpn") {
    if (!config.JSONOutput) {
      WriteStdout(FormatText(kGatewayStageLine, config.Gateway, GatewayPort));
      WriteStdout("\n");
    }
    detail.Gateway =
        CheckGateway(config.Gateway, GatewayPort, GatewayAttempts, GatewayConnectLimit);
  }
  detail.Conclusions = ConcludeDetail(detail.UDP, detail.Gateway);
  return detail;
}

// The probes, the diagnostics, the verdict and the output.
int runProbesAndReport(const Config& config, bool colour, const DNSOutcome& dns,
                       FullReport& report) {
  // All three probes measure one path: the address that the DNS stage showed first, not
  // whatever each would pick from the name (ping, the TCP connect and the UDP socket choose
  // between IPv4 and IPv6 each in its own way).
  const std::string& target = dns.Addresses->front();
  runICMPStage(config, target, report);
  const int64_t count = config.PacketCount;
  const int64_t rate = config.PacketRate;
  const Duration timeout = config.PacketTimeout();
  report.TCP = runEchoStage(config, colour, kTCPStageLine, config.TCPPort, "TCP Echo",
                            [&](const ProgressFunc& progress) {
                              return RunTCP(kNeverCancelled, target, config.TCPPort, count,
                                            rate, timeout, progress);
                            });
  UDPRun udp = runEchoStage(config, colour, kUDPStageLine, config.UDPPort, "UDP Echo",
                            [&](const ProgressFunc& progress) {
                              return RunUDPWithEchoes(kNeverCancelled, target, config.UDPPort,
                                                      count, rate, timeout, progress);
                            });
  report.UDP = std::move(udp.Stats);
  if (config.Detail) report.Detail = runDetailStage(config, udp.Echoes);
  report.Troubleshooting =
      Analyze(config.Server, config.ConnectionMode, config.TCPPort, config.UDPPort,
              *dns.Addresses, std::nullopt, dns.Elapsed, report.ICMP, report.TCP, report.UDP);
  evaluateOverallVerdict(report);
  if (config.JSONOutput) {
    printJSON(report);
  } else {
    printTechnicalSummary(report, colour);
    printUserVerdict(report, colour);
    printTroubleshooting(report.Troubleshooting, colour);
    if (report.Detail) printDetail(*report.Detail, colour);
  }
  return 0;
}

}  // namespace

void HoldWindowUntilRead() {
  if (ShouldHoldWindow(ReadConsoleFacts())) WaitForEnterOnConsole(kHoldWindowPrompt);
}

bool ShouldHoldWindow(const ConsoleFacts& facts) {
  return facts.ProcessesOnConsole == 1 && facts.StdinIsConsole;
}

DNSOutcome ResolveServer(const std::string& server) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  DNSOutcome out;
  std::error_code ec;
  const auto start = std::chrono::steady_clock::now();
  const auto results = resolver.resolve(server, "", ec);
  out.Elapsed = std::chrono::steady_clock::now() - start;
  if (ec) {
    out.Addresses = std::unexpected(ErrorMessage(ec));
    return out;
  }
  std::vector<std::string> addresses;
  for (const auto& entry : results) {
    try {
      addresses.push_back(entry.endpoint().address().to_string());
    } catch (const std::system_error&) {
      // An address without a text form is left out.
    }
  }
  // An answer without addresses is a name that was not found.
  if (addresses.empty()) {
    out.Addresses = std::unexpected(ErrorMessage(asio::error::host_not_found));
  } else {
    out.Addresses = std::move(addresses);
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
  r.ResolvedIPs = dns.Addresses.value_or(std::vector<std::string>{});
  r.DNSLookupTimeMs = durationToMs(dns.Elapsed);
  return r;
}

std::string DNSStageLine(const std::string& server) {
  return "👉 [1/4] DNS резолвинг хоста " + server + "...\n";
}

std::string DNSFailureLine(const DNSOutcome& dns) {
  return "   ❌ Ошибка разрешения имени: " + dns.Addresses.error() + "\n\n";
}

std::string DNSSuccessLine(const DNSOutcome& dns) {
  char ms[64];
  std::snprintf(ms, sizeof ms, "%.1f", durationToMs(dns.Elapsed));
  return "   ✅ IP адрес: " + joinAddresses(*dns.Addresses) + " (DNS lookup: " + ms + " ms)\n\n";
}

int RunClient(const std::vector<std::string>& args) {
  const auto loaded = LoadConfig(args);
  if (!loaded) {
    WriteStderr(std::string(kConfigErrorPrefix) + loaded.error() + "\n");
    return 1;
  }
  const Config& config = *loaded;
  const bool colour = supportsColour() && !config.JSONOutput;
  if (!config.JSONOutput) printBanner(config, colour);

  if (!config.JSONOutput) WriteStdout(DNSStageLine(config.Server));
  const DNSOutcome dns = ResolveServer(config.Server);
  FullReport report = NewReport(config, dns, timestampNow());
  if (!dns.Addresses) return finishAfterDNSFailure(config, colour, dns, report);
  if (!config.JSONOutput) WriteStdout(DNSSuccessLine(dns));
  return runProbesAndReport(config, colour, dns, report);
}

}  // namespace lorvane
