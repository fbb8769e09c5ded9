// Whole console and JSON reports of typical runs, compared with the files in testdata/.
// Console files show ESC as \e; the build's host names, company name and platform words are
// replaced by {PublicServerHost}, {GatewayHost}, {CompanyName} and {platform} (see
// testing/golden.h).
#include <gtest/gtest.h>

#include "diagnostics/analyze.h"
#include "diagnostics/detail.h"
#include "report/console_report.h"
#include "report/json_report.h"
#include "report/verdict.h"
#include "testing/golden.h"

namespace lorvane {
namespace {

using test_support::Visible;
using test_support::WithoutBuildNames;

constexpr Duration us(int64_t v) { return Duration(v * 1000); }

const char* const kUDPExcellent = "Отлично: Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
const char* const kFair =
    "Удовлетворительно: Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";
const char* const kPoor =
    "Проблема: Потери > 2% или джиттер > 50мс. Работа в RDP будет некомфортной, проблема на линии "
    "связи.";
const char* const kTotalLoss = "100% потеря пакетов. Сервер недоступен или соединение разорвано.";

struct RTTs {
  Duration min, avg, max, median, jitter;
};

Stats record(const char* protocol, int64_t sent, int64_t received, RTTs t, int64_t outOfOrder,
             const char* verdict, const char* message) {
  Stats s;
  s.Protocol = protocol;
  s.Sent = sent;
  s.Received = received;
  s.Lost = sent - received;
  s.LossPercent = static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
  s.OutOfOrder = outOfOrder;
  s.MinRTT = t.min;
  s.AvgRTT = t.avg;
  s.MaxRTT = t.max;
  s.MedianRTT = t.median;
  s.Jitter = t.jitter;
  s.Verdict = verdict;
  s.VerdictMsg = message;
  return s;
}

FullReport header(const char* server, const char* mode, std::vector<std::string> ips) {
  FullReport r;
  r.Timestamp = "2025-03-14T09:26:53+03:00";
  r.Server = server;
  r.ConnectionMode = mode;
  r.TCPPort = 38080;
  r.UDPPort = 38081;
  r.PacketCount = 100;
  r.ResolvedIPs = std::move(ips);
  r.DNSLookupTimeMs = durationToMs(Duration(1'234'567));
  return r;
}

// The driver's two paths: a failed lookup, or the probes followed by diagnosis and verdict.
FullReport failedLookup(const char* server, const char* mode, const char* error) {
  FullReport r = header(server, mode, {});
  r.Troubleshooting = Analyze(r.Server, r.ConnectionMode, r.TCPPort, r.UDPPort, {}, error,
                              Duration(1'234'567), std::nullopt, std::nullopt, std::nullopt);
  setDNSFailureVerdict(r);
  return r;
}

FullReport measured(FullReport r) {
  r.Troubleshooting = Analyze(r.Server, r.ConnectionMode, r.TCPPort, r.UDPPort, r.ResolvedIPs,
                              std::nullopt, Duration(1'234'567), r.ICMP, r.TCP, r.UDP);
  evaluateOverallVerdict(r);
  return r;
}

std::string consoleReport(const FullReport& r, bool colour) {
  return formatTechnicalSummary(r, colour) + formatUserVerdict(r, colour) +
         formatTroubleshooting(r.Troubleshooting, colour);
}

void expectConsole(const std::string& name, const std::string& text, bool colour) {
  if (!colour) {
    EXPECT_EQ(text.find('\033'), std::string::npos) << name;
  }
  EXPECT_GOLDEN("report/testdata/" + name, WithoutBuildNames(Visible(text)));
}

void expectJSON(const std::string& name, const FullReport& r) {
  const std::string doc = formatJSON(r);
  EXPECT_EQ(doc.find('\r'), std::string::npos);
  EXPECT_TRUE(doc.ends_with("}\n") && !doc.ends_with("\n\n")) << name;
  EXPECT_GOLDEN("report/testdata/" + name, WithoutBuildNames(doc));
}

TEST(ReportGolden, FailedLookupInsideTheTunnel) {
  const FullReport r = failedLookup("term.corp.example.lan", "ovpn",
                                    "lookup term.corp.example.lan: no such host");
  expectConsole("dns_failure_vpn.txt", formatTroubleshooting(r.Troubleshooting, false), false);
  expectJSON("dns_failure_vpn.json", r);
}

TEST(ReportGolden, FailedLookupOverTheInternet) {
  const FullReport r = failedLookup("rdp.example.com", "rdgate", "Этот хост неизвестен.");
  expectConsole("dns_failure_internet_colour.txt", formatTroubleshooting(r.Troubleshooting, true),
                true);
  expectJSON("dns_failure_internet.json", r);
}

TEST(ReportGolden, ICMPSkippedAndUDPBlocked) {
  FullReport r = header("rdp.example.com", "rdgate", {"203.0.113.7"});
  r.TCP = record("TCP", 100, 100, {us(41'870), us(43'112), us(58'004), us(42'950), us(1'733)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 0, {}, 0, "POOR", kTotalLoss);
  r = measured(r);
  expectConsole("icmp_skipped.txt", consoleReport(r, false), false);
  expectJSON("icmp_skipped.json", r);
}

TEST(ReportGolden, FullRunWithProblems) {
  FullReport r = header("term.corp.example", "ovpn", {"10.8.0.1", "fd00::1"});
  r.ICMP = record("ICMP", 4, 4, {us(98'000), us(121'000), us(187'000), us(121'000), {}}, 0,
                  "POOR", "ICMP: Высокие потери или задержки на сетевом уровне.");
  r.TCP = record("TCP", 100, 99, {us(97'120), us(123'456), us(201'999), us(119'500), us(8'250)},
                 0, "FAIR", kFair);
  r.UDP = record("UDP", 100, 97,
                 {Duration(1'234'567), Duration(120'000'500), us(300'049), us(117'333),
                  Duration(30'567'891)},
                 2, "POOR", kPoor);
  r = measured(r);
  expectConsole("full_run_problems.txt", consoleReport(r, false), false);
  expectConsole("full_run_problems_colour.txt", consoleReport(r, true), true);
  expectJSON("full_run_problems.json", r);
}

TEST(ReportGolden, FullRunPerfect) {
  FullReport r = header("rdp.example.com", "rdgate", {"203.0.113.7", "2001:db8::7"});
  r.ICMP = record("ICMP", 4, 4, {us(10'000), us(11'000), us(13'000), us(11'000), {}}, 0,
                  "EXCELLENT", "ICMP: Канал чистый, задержки минимальны.");
  r.TCP = record("TCP", 100, 100, {us(10'250), us(11'010), us(14'999), us(10'950), us(412)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 100, {Duration(9'999'999), us(10'500), us(12'345), us(10'400), {}}, 0,
                 "EXCELLENT", kUDPExcellent);
  r = measured(r);
  expectConsole("full_run_perfect_colour.txt", consoleReport(r, true), true);
  expectJSON("full_run_perfect.json", r);
}

TEST(ReportGolden, PingBlockedOnAPresetServer) {
  FullReport r = header("10.20.30.40", "office", {"10.20.30.40"});
  r.ICMP = record("ICMP", 4, 0, {}, 0, "POOR",
                  "ICMP ping недоступен или заблокирован файрволом (10.20.30.40)");
  r.TCP = record("TCP", 100, 100, {us(20'000), us(25'000), us(40'000), us(24'000), us(2'000)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 99, {us(20'100), us(24'900), us(39'000), us(24'100), us(2'100)}, 0,
                 "FAIR", kFair);
  r = measured(r);
  expectConsole("icmp_blocked_colour.txt", consoleReport(r, true), true);
  expectJSON("icmp_blocked.json", r);
}

// With -detail: the run as above, then the detail section, or the "detail" member last.
DetailReport detail(UDPDirections udp, std::optional<GatewayCheck> gateway) {
  DetailReport d;
  d.UDP = udp;
  d.Gateway = std::move(gateway);
  d.Conclusions = ConcludeDetail(d.UDP, d.Gateway);
  return d;
}

TEST(ReportGolden, DetailOfAnUplinkProblemOverTheInternet) {
  FullReport r = header("rdp.example.com", "rdgate", {"203.0.113.7"});
  r.TCP = record("TCP", 100, 100, {us(20'000), us(25'000), us(40'000), us(24'000), us(2'000)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 94, {us(20'100), us(31'900), us(119'000), us(28'100), us(27'345)},
                 0, "POOR", kPoor);
  r = measured(r);
  UDPDirections udp;
  udp.Stamped = true;
  udp.Sent = 100;
  udp.Answered = 94;
  udp.LostToServer = 5;
  udp.LostUnknown = 1;
  udp.JitterToServer = Duration(26'543'210);
  udp.JitterFromServer = us(1'234);
  udp.Duplicates = 2;
  GatewayCheck gateway{"rdgw.example.com", 443, 3, 2, {us(18'250), Duration(21'987'654)},
                       "Connection timed out"};
  r.Detail = detail(udp, gateway);
  expectConsole("detail_uplink.txt", consoleReport(r, false) + formatDetail(*r.Detail, false),
                false);
  expectConsole("detail_uplink_colour.txt", formatDetail(*r.Detail, true), true);
  expectJSON("detail_uplink.json", r);
}

TEST(ReportGolden, DetailWithoutStampsInsideTheTunnel) {
  FullReport r = header("term.corp.example", "ovpn", {"10.8.0.1"});
  r.TCP = record("TCP", 100, 100, {us(20'000), us(25'000), us(40'000), us(24'000), us(2'000)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 99, {us(20'100), us(24'900), us(39'000), us(24'100), us(2'100)}, 0,
                 "FAIR", kFair);
  r = measured(r);
  UDPDirections udp;
  udp.Sent = 100;
  udp.Answered = 99;
  udp.LostUnknown = 1;
  r.Detail = detail(udp, std::nullopt);
  expectConsole("detail_unstamped.txt", formatDetail(*r.Detail, false), false);
  expectJSON("detail_unstamped.json", r);
}

TEST(ReportGolden, DetailOfAFlowWithoutProblemsAndAReachableGateway) {
  FullReport r = header("rdp.example.com", "rdgate", {"203.0.113.7"});
  r.TCP = record("TCP", 100, 100, {us(10'250), us(11'010), us(14'999), us(10'950), us(412)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r.UDP = record("UDP", 100, 100, {us(10'000), us(10'500), us(12'345), us(10'400), us(300)}, 0,
                 "EXCELLENT", kUDPExcellent);
  r = measured(r);
  UDPDirections udp;
  udp.Stamped = true;
  udp.Sent = 100;
  udp.Answered = 100;
  udp.JitterToServer = us(210);
  udp.JitterFromServer = us(190);
  r.Detail = detail(udp, GatewayCheck{"rdgw.example.com", 443, 3, 3,
                                      {us(12'300), us(11'900), us(13'049)}, ""});
  expectConsole("detail_clean.txt", formatDetail(*r.Detail, false), false);
  expectJSON("detail_clean.json", r);
}

}  // namespace
}  // namespace lorvane
