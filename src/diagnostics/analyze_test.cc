#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/hosts.h"
#include "diagnostics/analyze.h"

namespace lorvane {
namespace {

constexpr Duration ms(int64_t v) { return Duration(v * 1'000'000); }

// A record with the fields the rules read; a clean echo flow unless changed.
Stats echo(const char* protocol, int64_t sent, int64_t received) {
  Stats s;
  s.Protocol = protocol;
  s.Sent = sent;
  s.Received = received;
  s.Lost = sent - received;
  s.LossPercent = sent > 0 ? static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0 : 0;
  if (received > 0) {
    s.MinRTT = ms(10);
    s.MaxRTT = ms(20);
    s.AvgRTT = s.MedianRTT = ms(15);
    s.Jitter = ms(1);
  }
  return s;
}

Stats with(Stats s, void (*change)(Stats&)) {
  change(s);
  return s;
}

std::vector<std::string> categories(const DiagnosticSummary& s) {
  std::vector<std::string> out;
  for (const Issue& i : s.Issues) out.push_back(i.Category);
  return out;
}

DiagnosticSummary analyzeRun(const std::string& server, const std::string& mode,
                             const std::optional<Stats>& icmp, const std::optional<Stats>& tcp,
                             const std::optional<Stats>& udp) {
  return Analyze(server, mode, 38080, 38081, {"192.0.2.10"}, std::nullopt, Duration(1'234'567),
                 icmp, tcp, udp);
}

TEST(Analyze, LookupFailureGivesOneIssueChosenByNameAndMode) {
  struct Case {
    const char* server;
    const char* mode;
    const char* category;
  };
  const Case cases[] = {
      {"term.corp", "rdgate", "VPN_DISCONNECTED"},
      {"term.local", "rdgate", "VPN_DISCONNECTED"},
      {"term.lan", "lorvane", "VPN_DISCONNECTED"},
      {"diag.example.com", "ovpn", "VPN_DISCONNECTED"},
      {"TERM.LOCAL", "rdgate", "DNS_FAILURE"},  // the suffix test is case-sensitive
      {"term.lan.", "rdgate", "DNS_FAILURE"},   // a trailing dot defeats it
      {"corp", "rdgate", "DNS_FAILURE"},        // shorter than ".corp"
      {"diag.example.com", "rdgate", "DNS_FAILURE"},
      {"diag.example.com", "OVPN", "DNS_FAILURE"},
  };
  const Stats clean = echo("UDP", 100, 100);
  for (const Case& c : cases) {
    // Records passed along with an error change nothing.
    const DiagnosticSummary s = Analyze(c.server, c.mode, 1, 2, {}, "no such host",
                                        Duration(2'500'999), clean, clean, clean);
    EXPECT_EQ(categories(s), std::vector<std::string>{c.category}) << c.server << " " << c.mode;
    EXPECT_EQ(s.Issues[0].Severity, "CRITICAL");
    EXPECT_EQ(s.DNSError, "no such host");
    EXPECT_EQ(s.DNSLookupTimeMs, 2.5);
    EXPECT_TRUE(s.ResolvedIPs.empty());
  }
}

TEST(Analyze, LookupFailureTexts) {
  const DiagnosticSummary vpn = Analyze("diag.corp", "ovpn", 1, 2, {}, "lookup failed",
                                        Duration(0), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(vpn.Issues[0],
            (Issue{"VPN_DISCONNECTED", "CRITICAL",
                   "Не удалось разрешить имя 'diag.corp' — не подключен OpenVPN",
                   "Домен 'diag.corp' находится во внутренней корпоративной сети. Публичные "
                   "DNS-серверы вашего интернет-провайдера не имеют к нему доступа.",
                   {"Запустите клиент OpenVPN и подключитесь к корпоративной сети компании.",
                    "Если вы работаете из интернета без VPN, используйте шлюз: -server " +
                        std::string(PublicServerHost) + " (или пресет -preset rdgate)."}}));

  const DiagnosticSummary dns = Analyze("x.example", "rdgate", 1, 2, {}, "server misbehaving",
                                        Duration(0), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(dns.Issues[0].Title, "Сбой разрешения DNS-имени 'x.example'");
  EXPECT_EQ(dns.Issues[0].Details,
            "Компьютер не смог узнать IP-адрес сервера диагностики. Ошибка: server misbehaving");
  EXPECT_EQ(dns.Issues[0].Actions.size(), 2u);
}

TEST(Analyze, RulesFireInOrderAtTheirExactThresholds) {
  const Stats tcpOK = echo("TCP", 100, 100);
  const Stats tcpDead = echo("TCP", 100, 0);
  const Stats udpOK = echo("UDP", 100, 100);
  const Stats icmpOK = echo("ICMP", 4, 4);
  const Stats icmpDead = echo("ICMP", 4, 0);
  const Stats udpDead = echo("UDP", 100, 0);
  const Stats udpLoss2 = echo("UDP", 100, 98);     // exactly 2.0 %
  const Stats udpLoss49 = echo("UDP", 49, 48);     // 2.0408163265306123 %
  const Stats udpLoss3 = echo("UDP", 100, 97);
  const Stats jitterAt = with(udpOK, [](Stats& s) { s.Jitter = Duration(25'000'000); });
  const Stats jitterAbove = with(udpOK, [](Stats& s) { s.Jitter = Duration(25'000'001); });
  const Stats avgAt = with(udpOK, [](Stats& s) { s.AvgRTT = Duration(100'000'000); });
  const Stats avgAbove = with(udpOK, [](Stats& s) { s.AvgRTT = Duration(100'000'001); });
  const Stats reordered = with(udpOK, [](Stats& s) { s.OutOfOrder = 1; });
  const Stats udpDeadReordered = with(udpDead, [](Stats& s) { s.OutOfOrder = 2; });
  const Stats udpRefused = with(udpDead, [](Stats& s) { s.PortRefused = true; });
  const Stats everything = with(udpLoss3, [](Stats& s) {
    s.Jitter = ms(30);
    s.AvgRTT = ms(150);
    s.OutOfOrder = 3;
  });
  // A record with no replies whose other fields would trip rules 2 to 4 if read.
  const Stats udpDeadNoisy = with(udpDead, [](Stats& s) {
    s.Jitter = ms(90);
    s.AvgRTT = ms(900);
  });
  using V = std::vector<std::string>;
  const std::optional<Stats> none;
  struct Case {
    const char* name;
    std::optional<Stats> icmp, tcp, udp;
    V want;
  };
  const Case cases[] = {
      {"all clean", icmpOK, tcpOK, udpOK, {"PERFECT_QUALITY"}},
      {"clean without ICMP", none, tcpOK, udpOK, {"PERFECT_QUALITY"}},
      {"nothing answers", icmpDead, tcpDead, udpDead, {"TOTAL_OFFLINE"}},
      {"nothing answers, ICMP skipped", none, tcpDead, udpDeadReordered, {"TOTAL_OFFLINE"}},
      {"nothing sent, nothing answers", none, echo("TCP", 0, 0), echo("UDP", 0, 0),
       {"TOTAL_OFFLINE"}},
      {"UDP blocked", icmpOK, tcpOK, udpDead, {"UDP_BLOCKED_BY_ISP"}},
      {"UDP blocked, ping blocked", icmpDead, tcpOK, udpDeadNoisy, {"UDP_BLOCKED_BY_ISP"}},
      {"UDP blocked, reordered", none, tcpOK, udpDeadReordered,
       {"UDP_BLOCKED_BY_ISP", "PACKET_REORDERING"}},
      {"UDP sent nothing", none, tcpOK, echo("UDP", 0, 0), {"PERFECT_QUALITY"}},
      {"UDP loss exactly 2.0", none, tcpOK, udpLoss2, {"PERFECT_QUALITY"}},
      {"UDP loss 48 of 49", none, tcpOK, udpLoss49, {"HIGH_UDP_PACKET_LOSS"}},
      {"jitter exactly 25 ms", none, tcpOK, jitterAt, {"PERFECT_QUALITY"}},
      {"jitter 1 ns above", none, tcpOK, jitterAbove, {"HIGH_JITTER_BUFFERBLOAT"}},
      {"average exactly 100 ms", none, tcpOK, avgAt, {"PERFECT_QUALITY"}},
      {"average 1 ns above", none, tcpOK, avgAbove, {"HIGH_LATENCY"}},
      {"one reordered reply", none, tcpOK, reordered, {"PACKET_REORDERING"}},
      {"every UDP fault", icmpOK, tcpOK, everything,
       {"HIGH_UDP_PACKET_LOSS", "HIGH_JITTER_BUFFERBLOAT", "HIGH_LATENCY", "PACKET_REORDERING"}},
      {"ping blocked, all else fine", icmpDead, tcpOK, udpOK, {"ICMP_FIREWALLED_NORMAL"}},
      {"ping blocked, UDP loss 2.0", icmpDead, tcpOK, udpLoss2, {"ICMP_FIREWALLED_NORMAL"}},
      {"ping blocked, UDP loss 3", icmpDead, tcpOK, udpLoss3, {"HIGH_UDP_PACKET_LOSS"}},
      {"ping blocked, jitter, reordered", icmpDead, tcpOK,
       with(jitterAbove, [](Stats& s) { s.OutOfOrder = 1; }),
       {"HIGH_JITTER_BUFFERBLOAT", "PACKET_REORDERING", "ICMP_FIREWALLED_NORMAL"}},
      {"ping 99 % lost is not blocked", with(icmpOK, [](Stats& s) { s.LossPercent = 99.0; }),
       tcpOK, udpOK, {"PERFECT_QUALITY"}},
      {"ping blocked, TCP dead", icmpDead, tcpDead, udpOK, {"TCP_PORT_UNREACHABLE"}},
      {"TCP port filtered", icmpOK, tcpDead, udpOK, {"TCP_PORT_FILTERED"}},
      {"TCP port filtered with UDP faults", icmpOK, tcpDead, everything,
       {"HIGH_UDP_PACKET_LOSS", "HIGH_JITTER_BUFFERBLOAT", "HIGH_LATENCY", "PACKET_REORDERING",
        "TCP_PORT_FILTERED"}},
      {"TCP dead, ICMP skipped", none, tcpDead, udpOK, {"TCP_PORT_UNREACHABLE"}},
      {"TCP dead, ICMP skipped, UDP faults", none, tcpDead, everything,
       {"HIGH_UDP_PACKET_LOSS", "HIGH_JITTER_BUFFERBLOAT", "HIGH_LATENCY", "PACKET_REORDERING",
        "TCP_PORT_UNREACHABLE"}},
      {"UDP port refused", icmpOK, tcpOK, udpRefused, {"UDP_PORT_CLOSED"}},
      {"UDP port refused, ping blocked", icmpDead, tcpOK, udpRefused, {"UDP_PORT_CLOSED"}},
      {"UDP port refused, reordered", none, tcpOK,
       with(udpRefused, [](Stats& s) { s.OutOfOrder = 1; }),
       {"UDP_PORT_CLOSED", "PACKET_REORDERING"}},
      {"UDP refused once, replies after", none, tcpOK,
       with(udpLoss3, [](Stats& s) { s.PortRefused = true; }), {"HIGH_UDP_PACKET_LOSS"}},
      {"UDP refused, TCP dead, ping answers", icmpOK, tcpDead, udpRefused, {"TCP_PORT_FILTERED"}},
      {"UDP refused, TCP dead, ping blocked", icmpDead, tcpDead, udpRefused, {"TOTAL_OFFLINE"}},
      {"TCP never sent", icmpOK, echo("TCP", 0, 0), udpOK, {"PERFECT_QUALITY"}},
      {"only ICMP answers", icmpOK, tcpDead, udpDead, {"TCP_PORT_FILTERED"}},
      {"TCP and UDP absent, ICMP answers", icmpOK, none, none, {"PERFECT_QUALITY"}},
  };
  for (const Case& c : cases) {
    const DiagnosticSummary s = analyzeRun("diag.example", "rdgate", c.icmp, c.tcp, c.udp);
    EXPECT_EQ(categories(s), c.want) << c.name;
    EXPECT_EQ(s.DNSError, "") << c.name;
    EXPECT_EQ(s.DNSLookupTimeMs, 1.234) << c.name;
    EXPECT_EQ(s.ResolvedIPs, std::vector<std::string>{"192.0.2.10"}) << c.name;
    for (const Issue& i : s.Issues) EXPECT_FALSE(i.Actions.empty()) << c.name << " " << i.Category;
  }
}

TEST(Analyze, SeveritiesAreFixedPerCategory) {
  const Stats tcpOK = echo("TCP", 100, 100);
  const Stats udpAll = with(echo("UDP", 100, 90), [](Stats& s) {
    s.Jitter = ms(30);
    s.AvgRTT = ms(150);
    s.OutOfOrder = 3;
  });
  const DiagnosticSummary s = analyzeRun("h", "rdgate", echo("ICMP", 4, 4), tcpOK, udpAll);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"HIGH_UDP_PACKET_LOSS", "CRITICAL"},
      {"HIGH_JITTER_BUFFERBLOAT", "WARNING"},
      {"HIGH_LATENCY", "WARNING"},
      {"PACKET_REORDERING", "WARNING"}};
  ASSERT_EQ(s.Issues.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.Issues[i].Category, want[i].first);
    EXPECT_EQ(s.Issues[i].Severity, want[i].second);
  }
  const Stats icmpDead = echo("ICMP", 4, 0);
  EXPECT_EQ(analyzeRun("h", "x", icmpDead, tcpOK, echo("UDP", 9, 9)).Issues[0].Severity, "INFO");
  EXPECT_EQ(analyzeRun("h", "x", std::nullopt, tcpOK, echo("UDP", 9, 9)).Issues[0].Severity, "OK");
  EXPECT_EQ(analyzeRun("h", "x", std::nullopt, tcpOK, echo("UDP", 9, 0)).Issues[0].Severity,
            "CRITICAL");
  const Stats udpRefused = with(echo("UDP", 9, 0), [](Stats& r) { r.PortRefused = true; });
  EXPECT_EQ(analyzeRun("h", "x", std::nullopt, tcpOK, udpRefused).Issues[0].Severity, "CRITICAL");
  EXPECT_EQ(analyzeRun("h", "x", icmpDead, echo("TCP", 9, 0), echo("UDP", 9, 9)).Issues[0].Severity,
            "CRITICAL");
}

TEST(Analyze, FiguresInTitlesAndDetails) {
  const Stats tcpOK = echo("TCP", 100, 100);
  Stats udp = echo("UDP", 49, 48);
  udp.Jitter = Duration(25'000'001);
  udp.AvgRTT = Duration(100'000'001);
  udp.MinRTT = Duration(1'234'567);
  udp.MaxRTT = Duration(250'960'000);
  udp.OutOfOrder = 1;
  const DiagnosticSummary s = analyzeRun("h", "rdgate", std::nullopt, tcpOK, udp);
  ASSERT_EQ(s.Issues.size(), 4u);
  EXPECT_EQ(s.Issues[0].Title, "Критические потери пакетов UDP: 2.0% (допустимо: 0% - 1%)");
  EXPECT_EQ(s.Issues[1].Title, "Высокий джиттер: 25.0 мс (норма для RDP: < 20 мс)");
  EXPECT_EQ(s.Issues[1].Details,
            "Задержка доставки пакетов сильно колеблется (разброс от 1.2 до 251.0 мс). Это "
            "классический признак перегрузки домашнего канала (Bufferbloat) или сильных "
            "радиопомех Wi-Fi.");
  EXPECT_EQ(s.Issues[2].Title,
            "Высокая задержка канала: 100.0 мс (рекомендуется для комфорта: < 50-80 мс)");
  EXPECT_EQ(s.Issues[3].Title, "Обнаружено нарушение порядка доставки UDP-пакетов (1 пакетов)");

  const DiagnosticSummary filtered =
      analyzeRun("srv.example", "ovpn", echo("ICMP", 4, 4), echo("TCP", 100, 0), echo("UDP", 5, 5));
  ASSERT_EQ(filtered.Issues.size(), 1u);
  EXPECT_EQ(filtered.Issues[0].Title, "Сервер пингуется, но TCP-порт :38080 недоступен");
  EXPECT_EQ(filtered.Issues[0].Details,
            "ICMP-эхо проходит успешно, но попытка соединиться с TCP-портом 38080 завершилась "
            "ошибкой. Порт заблокирован файрволом провайдера/компании, либо сервис lorvane не "
            "запущен.");
  EXPECT_EQ(filtered.Issues[0].Actions,
            std::vector<std::string>{"Сообщите системным администраторам " +
                                     std::string(CompanyName) +
                                     " о недоступности порта 38080/TCP на сервере srv.example."});
}

// The two findings that name a port the server itself does not serve: both send the user to
// the company's administrators, naming the port and the server.
TEST(Analyze, UnservedPortTexts) {
  const DiagnosticSummary tcp = analyzeRun("srv.example", "ovpn", echo("ICMP", 4, 0),
                                           echo("TCP", 100, 0), echo("UDP", 5, 5));
  ASSERT_EQ(tcp.Issues.size(), 1u);
  EXPECT_EQ(tcp.Issues[0].Category, "TCP_PORT_UNREACHABLE");
  EXPECT_EQ(tcp.Issues[0].Title, "Сервер отвечает по UDP, но TCP-порт :38080 недоступен");
  EXPECT_EQ(tcp.Issues[0].Details,
            "UDP-эхо проходит, но ни один TCP-пакет не вернулся с порта 38080 (ICMP-эхо "
            "заблокировано, поэтому проверить доступность самого сервера по ping нельзя). Порт "
            "заблокирован файрволом провайдера/компании, либо сервис lorvane не запущен.");
  EXPECT_EQ(tcp.Issues[0].Actions,
            std::vector<std::string>{"Сообщите системным администраторам TAVRIX о недоступности "
                                     "порта 38080/TCP на сервере srv.example."});

  Stats refused = echo("UDP", 100, 0);
  refused.PortRefused = true;
  const DiagnosticSummary udp =
      analyzeRun("srv.example", "rdgate", std::nullopt, echo("TCP", 100, 100), refused);
  ASSERT_EQ(udp.Issues.size(), 1u);
  EXPECT_EQ(udp.Issues[0].Category, "UDP_PORT_CLOSED");
  EXPECT_EQ(udp.Issues[0].Severity, "CRITICAL");
  EXPECT_EQ(udp.Issues[0].Title, "UDP-порт :38081 на сервере закрыт (служба UDP-эха не запущена)");
  EXPECT_EQ(udp.Issues[0].Details,
            "Сервер доступен по TCP (порт 38080), но на каждый UDP-пакет к порту 38081 система "
            "получила ответ «порт недоступен» (ICMP Port Unreachable). Это не блокировка у "
            "интернет-провайдера: на сервере не запущен сервис lorvane для UDP, либо порт закрыт "
            "файрволом сервера.");
  EXPECT_EQ(udp.Issues[0].Actions,
            std::vector<std::string>{"Сообщите системным администраторам TAVRIX о недоступности "
                                     "порта 38081/UDP на сервере srv.example."});
}

TEST(Analyze, TotalOutageActionsFollowTheMode) {
  const std::string gatewayAction = "Проверьте доступность внешнего шлюза " +
                                    std::string(PublicServerHost) + " в браузере.";
  const char* cable = "Проверьте сетевой кабель или подключение к Wi-Fi.";
  const char* firewall =
      "Проверьте, не заблокирован ли адрес локальным брандмауэром/антивирусом Windows.";
  const char* tunnel = "Убедитесь, что туннель OpenVPN активен и не разорван.";
  struct Case {
    const char* mode;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"ovpn", {tunnel, cable, firewall}},
      {"rdgate", {cable, firewall, gatewayAction}},
      {"office", {cable, firewall, gatewayAction}},
  };
  for (const Case& c : cases) {
    const DiagnosticSummary s =
        analyzeRun("srv.example", c.mode, std::nullopt, echo("TCP", 100, 0), echo("UDP", 100, 0));
    ASSERT_EQ(s.Issues.size(), 1u);
    EXPECT_EQ(s.Issues[0].Title, "Полная недоступность сервера (100% потерь по всем протоколам)");
    // ICMP is named even though it was skipped.
    EXPECT_EQ(s.Issues[0].Details,
              "Сервер 'srv.example' не отвечает ни по ICMP, ни по TCP (порт 38080), ни по UDP "
              "(порт 38081).");
    EXPECT_EQ(s.Issues[0].Actions, c.actions) << c.mode;
  }
}

TEST(Analyze, BlockedUDPVariantFollowsModeAndServerName) {
  struct Case {
    const char* server;
    const char* mode;
    bool gateway;
  };
  const Case cases[] = {
      {"diag.example", "rdgate", true},
      {"diag.example", "ovpn", false},
      {"rdgate.example", "ovpn", true},
      {"diag.lorvane.example", "ovpn", true},
      {"diag.LORVANE.example", "ovpn", false},  // substring tests are case-sensitive
      {"diag.example", "office", false},
  };
  for (const Case& c : cases) {
    const DiagnosticSummary s = analyzeRun(c.server, c.mode, echo("ICMP", 4, 0),
                                           echo("TCP", 100, 100), echo("UDP", 100, 0));
    ASSERT_EQ(s.Issues.size(), 1u) << c.server;
    const Issue& i = s.Issues[0];
    EXPECT_EQ(i.Title,
              "⚠️ Протокол UDP полностью заблокирован (RDP в аварийном режиме TCP Fallback)");
    if (c.gateway) {
      EXPECT_EQ(i.Actions.size(), 3u) << c.server << " " << c.mode;
      EXPECT_TRUE(i.Details.starts_with(
          "Вы работаете через Интернет / RD Gateway (без VPN). Сервер доступен по TCP (порт "
          "38080), но ни один UDP-пакет не дошел обратно на порт 38081."))
          << i.Details;
    } else {
      EXPECT_EQ(i.Actions.size(), 2u) << c.server << " " << c.mode;
      EXPECT_EQ(i.Details,
                "Вы работаете через OpenVPN. Сервер доступен по TCP, но UDP-пакеты не "
                "возвращаются. Вероятно, в конфигурации туннеля или на стороне сервера закрыт "
                "UDP-порт 38081.");
    }
  }
}

}  // namespace
}  // namespace lorvane
