#include "diagnostics/analyze.h"

#include <string_view>

#include "config/hosts.h"
#include "metrics/quality.h"
#include "text/format.h"

namespace lorvane {

namespace {

// ---------------------------------------------------------------------------------------
// Every text the diagnosis shows the user, in rule order. Placeholders are FormatText's.
// ---------------------------------------------------------------------------------------

constexpr std::string_view kVPNDisconnectedTitle =
    "Не удалось разрешить имя '%s' — не подключен OpenVPN";
constexpr std::string_view kVPNDisconnectedDetails =
    "Домен '%s' находится во внутренней корпоративной сети. Публичные DNS-серверы вашего "
    "интернет-провайдера не имеют к нему доступа.";
constexpr std::string_view kVPNDisconnectedAction1 =
    "Запустите клиент OpenVPN и подключитесь к корпоративной сети компании.";
// Followed by PublicServerHost and kVPNDisconnectedAction2Tail.
constexpr std::string_view kVPNDisconnectedAction2Head =
    "Если вы работаете из интернета без VPN, используйте шлюз: -server ";
constexpr std::string_view kVPNDisconnectedAction2Tail = " (или пресет -preset rdgate).";

constexpr std::string_view kDNSFailureTitle = "Сбой разрешения DNS-имени '%s'";
constexpr std::string_view kDNSFailureDetails =
    "Компьютер не смог узнать IP-адрес сервера диагностики. Ошибка: %v";
constexpr std::string_view kDNSFailureActions[] = {
    "Проверьте, работает ли у вас интернет в целом (открываются ли сайты в браузере).",
    "Попробуйте временно прописать надежные DNS-серверы (например, 77.88.8.8 или 8.8.8.8).",
};

constexpr std::string_view kTotalOfflineTitle =
    "Полная недоступность сервера (100% потерь по всем протоколам)";
constexpr std::string_view kTotalOfflineDetails =
    "Сервер '%s' не отвечает ни по ICMP, ни по TCP (порт %d), ни по UDP (порт %d).";
constexpr std::string_view kTotalOfflineTunnelAction =
    "Убедитесь, что туннель OpenVPN активен и не разорван.";
constexpr std::string_view kTotalOfflineCableAction =
    "Проверьте сетевой кабель или подключение к Wi-Fi.";
constexpr std::string_view kTotalOfflineFirewallAction =
    "Проверьте, не заблокирован ли адрес локальным брандмауэром/антивирусом Windows.";
// Followed by PublicServerHost and kTotalOfflineGatewayActionTail.
constexpr std::string_view kTotalOfflineGatewayActionHead =
    "Проверьте доступность внешнего шлюза ";
constexpr std::string_view kTotalOfflineGatewayActionTail = " в браузере.";

constexpr std::string_view kUDPBlockedTitle =
    "⚠️ Протокол UDP полностью заблокирован (RDP в аварийном режиме TCP Fallback)";
constexpr std::string_view kUDPBlockedGatewayDetails =
    "Вы работаете через Интернет / RD Gateway (без VPN). Сервер доступен по TCP (порт %d), но ни "
    "один UDP-пакет не дошел обратно на порт %d. В этом режиме RD Gateway вынужден работать по "
    "чистому HTTPS/TCP (порт 443). При потере даже 1 TCP-пакета интерфейс RDP намертво замирает "
    "на 1-2 секунды из-за TCP Head-of-Line blocking.";
constexpr std::string_view kUDPBlockedGatewayActions[] = {
    "Если вы на мобильном интернете/раздаче с телефона: сотовые операторы часто фильтруют UDP. "
    "Переключитесь на кабельный интернет или домашний Wi-Fi.",
    "Решение: подключитесь к корпоративному OpenVPN (-preset ovpn)! Внутри туннеля VPN трафик "
    "инкапсулируется и провайдер не может заблокировать UDP.",
    "Проверьте настройки домашнего роутера (отключите блокировку UDP / SIP ALG).",
};
constexpr std::string_view kUDPBlockedVPNDetails =
    "Вы работаете через OpenVPN. Сервер доступен по TCP, но UDP-пакеты не возвращаются. "
    "Вероятно, в конфигурации туннеля или на стороне сервера закрыт UDP-порт %d.";
constexpr std::string_view kUDPBlockedVPNActions[] = {
    "Проверьте статус соединения OpenVPN.",
    "Сообщите системным администраторам о блокировке UDP-трафика внутри подсети OpenVPN.",
};

constexpr std::string_view kUDPClosedTitle =
    "UDP-порт :%d на сервере закрыт (служба UDP-эха не запущена)";
constexpr std::string_view kUDPClosedDetails =
    "Сервер доступен по TCP (порт %d), но на каждый UDP-пакет к порту %d система получила ответ "
    "«порт недоступен» (ICMP Port Unreachable). Это не блокировка у интернет-провайдера: на "
    "сервере не запущен сервис lorvane для UDP, либо порт закрыт файрволом сервера.";
// adminsAction() is followed by kUDPClosedActionTail.
constexpr std::string_view kUDPClosedActionTail = "%d/UDP на сервере %s.";

constexpr std::string_view kUDPLossTitle =
    "Критические потери пакетов UDP: %.1f%% (допустимо: 0%% - 1%%)";
constexpr std::string_view kUDPLossDetails =
    "RDP передает действия мыши и клавиатуры в реальном времени. Потери выше 2% приводят к "
    "«залипанию» клавиш, запаздыванию мыши и артефактам изображения.";
constexpr std::string_view kUDPLossActions[] = {
    "Если вы подключены по Wi-Fi: пересядьте ближе к роутеру или переключитесь на диапазон 5 ГГц "
    "(2.4 ГГц часто забит соседскими сетями и микроволновками).",
    "Подключите ПК к роутеру напрямую кабелем Ethernet (витая пара) для исключения радиопомех.",
    "Перезагрузите домашний роутер.",
    "Если проблема сохраняется по кабелю — обратитесь в поддержку интернет-провайдера.",
};

constexpr std::string_view kJitterTitle = "Высокий джиттер: %.1f мс (норма для RDP: < 20 мс)";
constexpr std::string_view kJitterDetails =
    "Задержка доставки пакетов сильно колеблется (разброс от %.1f до %.1f мс). Это классический "
    "признак перегрузки домашнего канала (Bufferbloat) или сильных радиопомех Wi-Fi.";
constexpr std::string_view kJitterActions[] = {
    "Убедитесь, что на компьютере или в домашней сети никто не качает торренты, не смотрит "
    "4K-видео и не идет автообновление игр (Steam/Epic) или облачный бэкап.",
    "Перейдите с Wi-Fi на кабельное подключение Ethernet.",
};

constexpr std::string_view kLatencyTitle =
    "Высокая задержка канала: %.1f мс (рекомендуется для комфорта: < 50-80 мс)";
constexpr std::string_view kLatencyDetails =
    "При задержке свыше 100 мс появляется ощутимый эффект «ватного/тяжелого курсора» мыши в "
    "терминале.";
constexpr std::string_view kLatencyActions[] = {
    "Проверьте, не включен ли у вас сторонний публичный VPN (трафик может идти через Европу или "
    "США).",
    "Если вы находитесь в удаленном регионе (например, Дальний Восток, Сибирь или за рубежом), "
    "задержка обусловлена физической дистанцией.",
};

constexpr std::string_view kReorderingTitle =
    "Обнаружено нарушение порядка доставки UDP-пакетов (%d пакетов)";
constexpr std::string_view kReorderingDetails =
    "Пакеты приходят не в той последовательности, в которой были отправлены. Это указывает на "
    "нестабильную многопутевую маршрутизацию (ECMP) на узлах интернет-провайдера.";
constexpr std::string_view kReorderingActions[] = {
    "Обычно это временная деградация магистрального канала провайдера. Если повторяется регулярно "
    "— передайте данный отчет провайдеру.",
};

constexpr std::string_view kICMPFirewalledTitle =
    "ℹ️ ICMP (ping) заблокирован сетевыми экранами (штатная ситуация)";
constexpr std::string_view kICMPFirewalledDetails =
    "Маршрутизаторы провайдера или шлюз компании блокируют входящие ICMP-запросы в целях "
    "безопасности. Поскольку рабочие протоколы TCP и UDP функционируют отлично, на качество "
    "работы RDP это никак не влияет.";
constexpr std::string_view kICMPFirewalledActions[] = {
    "Никаких действий не требуется, соединение полностью исправно.",
};

constexpr std::string_view kTCPFilteredTitle = "Сервер пингуется, но TCP-порт :%d недоступен";
constexpr std::string_view kTCPFilteredDetails =
    "ICMP-эхо проходит успешно, но попытка соединиться с TCP-портом %d завершилась ошибкой. Порт "
    "заблокирован файрволом провайдера/компании, либо сервис lorvane не запущен.";
// The company's name goes between the head and the middle; only the tail is formatted.
constexpr std::string_view kAdminsActionHead = "Сообщите системным администраторам ";
constexpr std::string_view kAdminsActionMiddle = " о недоступности порта ";
constexpr std::string_view kTCPFilteredActionTail = "%d/TCP на сервере %s.";

constexpr std::string_view kTCPUnreachableTitle =
    "Сервер отвечает по UDP, но TCP-порт :%d недоступен";
constexpr std::string_view kTCPUnreachableDetails =
    "UDP-эхо проходит, но ни один TCP-пакет не вернулся с порта %d (ICMP-эхо заблокировано, "
    "поэтому проверить доступность самого сервера по ping нельзя). Порт заблокирован файрволом "
    "провайдера/компании, либо сервис lorvane не запущен.";
// adminsAction() is followed by kTCPFilteredActionTail.

constexpr std::string_view kPerfectTitle = "Идеальное состояние сетевого канала";
constexpr std::string_view kPerfectDetails =
    "Потери пакетов отсутствуют, задержки минимальны, джиттер в пределах нормы. Протоколы TCP и "
    "UDP работают безупречно.";
constexpr std::string_view kPerfectActions[] = {
    "Канал связи полностью готов к высоконагруженной плавной работе в RDP.",
};

// ---------------------------------------------------------------------------------------

template <size_t N>
std::vector<std::string> actions(const std::string_view (&texts)[N]) {
  return std::vector<std::string>(std::begin(texts), std::end(texts));
}

std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s(a);
  s.append(b);
  s.append(c);
  return s;
}

// "Report to the company's administrators that port ..." followed by `tail`.
std::string adminsAction(const std::string& tail) {
  return concat(kAdminsActionHead, CompanyName, kAdminsActionMiddle) + tail;
}

bool hasInternalSuffix(const std::string& server) {
  return server.ends_with(".local") || server.ends_with(".corp") || server.ends_with(".lan");
}

Issue dnsIssue(const std::string& server, const std::string& mode, const std::string& error) {
  if (hasInternalSuffix(server) || mode == "ovpn") {
    return {"VPN_DISCONNECTED", "CRITICAL", FormatText(kVPNDisconnectedTitle, server),
            FormatText(kVPNDisconnectedDetails, server),
            {std::string(kVPNDisconnectedAction1),
             concat(kVPNDisconnectedAction2Head, PublicServerHost, kVPNDisconnectedAction2Tail)}};
  }
  return {"DNS_FAILURE", "CRITICAL", FormatText(kDNSFailureTitle, server),
          FormatText(kDNSFailureDetails, error), actions(kDNSFailureActions)};
}

Issue totalOfflineIssue(const std::string& server, const std::string& mode, int64_t tcpPort,
                        int64_t udpPort) {
  std::vector<std::string> steps;
  if (mode == "ovpn") {
    steps = {std::string(kTotalOfflineTunnelAction), std::string(kTotalOfflineCableAction),
             std::string(kTotalOfflineFirewallAction)};
  } else {
    steps = {std::string(kTotalOfflineCableAction), std::string(kTotalOfflineFirewallAction),
             concat(kTotalOfflineGatewayActionHead, PublicServerHost,
                    kTotalOfflineGatewayActionTail)};
  }
  return {"TOTAL_OFFLINE", "CRITICAL", std::string(kTotalOfflineTitle),
          FormatText(kTotalOfflineDetails, server, tcpPort, udpPort), std::move(steps)};
}

// The system's "port unreachable" answered the UDP packets: the server's UDP echo is not
// running, which is for the company's administrators, not the user's provider.
Issue udpClosedIssue(const std::string& server, int64_t tcpPort, int64_t udpPort) {
  return {"UDP_PORT_CLOSED", "CRITICAL", FormatText(kUDPClosedTitle, udpPort),
          FormatText(kUDPClosedDetails, tcpPort, udpPort),
          {adminsAction(FormatText(kUDPClosedActionTail, udpPort, server))}};
}

// The TCP echo port returned nothing: the administrators are to look at it. `title` and
// `details` tell whether ping showed the server itself to be reachable.
Issue tcpPortIssue(std::string_view category, std::string_view title, std::string_view details,
                   const std::string& server, int64_t tcpPort) {
  return {std::string(category), "CRITICAL", FormatText(title, tcpPort),
          FormatText(details, tcpPort),
          {adminsAction(FormatText(kTCPFilteredActionTail, tcpPort, server))}};
}

Issue udpBlockedIssue(const std::string& server, const std::string& mode, int64_t tcpPort,
                      int64_t udpPort) {
  const bool gateway =
      mode == "rdgate" || server.contains("rdgate") || server.contains("lorvane");
  if (gateway) {
    return {"UDP_BLOCKED_BY_ISP", "CRITICAL", std::string(kUDPBlockedTitle),
            FormatText(kUDPBlockedGatewayDetails, tcpPort, udpPort),
            actions(kUDPBlockedGatewayActions)};
  }
  return {"UDP_BLOCKED_BY_ISP", "CRITICAL", std::string(kUDPBlockedTitle),
          FormatText(kUDPBlockedVPNDetails, udpPort), actions(kUDPBlockedVPNActions)};
}

}  // namespace

DiagnosticSummary Analyze(const std::string& server, const std::string& mode, int64_t tcpPort,
                          int64_t udpPort, const std::vector<std::string>& resolvedIPs,
                          const std::optional<std::string>& dnsError, Duration dnsLookupTime,
                          const std::optional<Stats>& icmp, const std::optional<Stats>& tcp,
                          const std::optional<Stats>& udp) {
  DiagnosticSummary summary;
  summary.ResolvedIPs = resolvedIPs;
  summary.DNSLookupTimeMs = durationToMs(dnsLookupTime);
  if (dnsError) {
    summary.DNSError = *dnsError;
    summary.Issues.push_back(dnsIssue(server, mode, *dnsError));
    return summary;
  }

  const int64_t tcpSent = tcp ? tcp->Sent : 0;
  const int64_t tcpReceived = tcp ? tcp->Received : 0;
  const int64_t udpSent = udp ? udp->Sent : 0;
  const int64_t udpReceived = udp ? udp->Received : 0;
  const int64_t icmpReceived = icmp ? icmp->Received : 0;

  std::vector<Issue>& issues = summary.Issues;
  if (tcpReceived == 0 && udpReceived == 0 && icmpReceived == 0) {
    issues.push_back(totalOfflineIssue(server, mode, tcpPort, udpPort));
    return summary;
  }

  // 1. Replies over TCP but none over UDP: the remote desktop falls back to TCP. When the
  // system reported the UDP port unreachable, the server refused it: nobody blocked it.
  if (tcpReceived > 0 && udpReceived == 0 && udpSent > 0) {
    issues.push_back(udp->PortRefused ? udpClosedIssue(server, tcpPort, udpPort)
                                      : udpBlockedIssue(server, mode, tcpPort, udpPort));
  }
  const bool udpReplied = udp && udpReceived > 0;
  // 2. More UDP loss than a remote desktop tolerates.
  if (udpReplied && udp->LossPercent > AcceptableLossPercent) {
    issues.push_back({"HIGH_UDP_PACKET_LOSS", "CRITICAL",
                      FormatText(kUDPLossTitle, udp->LossPercent), std::string(kUDPLossDetails),
                      actions(kUDPLossActions)});
  }
  // 3. Jitter high enough to stall the picture, compared to the nanosecond.
  if (udpReplied && udp->Jitter > HighJitterAbove) {
    issues.push_back({"HIGH_JITTER_BUFFERBLOAT", "WARNING",
                      FormatText(kJitterTitle, durationToMs(udp->Jitter)),
                      FormatText(kJitterDetails, durationToMs(udp->MinRTT),
                                 durationToMs(udp->MaxRTT)),
                      actions(kJitterActions)});
  }
  // 4. An average round trip that the user feels as a sluggish cursor.
  if (udpReplied && udp->AvgRTT > HighLatencyAbove) {
    issues.push_back({"HIGH_LATENCY", "WARNING",
                      FormatText(kLatencyTitle, durationToMs(udp->AvgRTT)),
                      std::string(kLatencyDetails), actions(kLatencyActions)});
  }
  // 5. Reordering needs no received count: the count itself is the evidence.
  if (udp && udp->OutOfOrder > 0) {
    issues.push_back({"PACKET_REORDERING", "WARNING",
                      FormatText(kReorderingTitle, udp->OutOfOrder),
                      std::string(kReorderingDetails), actions(kReorderingActions)});
  }
  // 6. Ping blocked while the working protocols are fine. UDP loss is read only after UDP
  // replies are known, so an absent record is never read.
  if (icmp && icmp->LossPercent == 100.0 && tcpReceived > 0 && udpReceived > 0 &&
      udp->LossPercent <= AcceptableLossPercent) {
    issues.push_back({"ICMP_FIREWALLED_NORMAL", "INFO", std::string(kICMPFirewalledTitle),
                      std::string(kICMPFirewalledDetails), actions(kICMPFirewalledActions)});
  }
  // 7. The host answers ping but the echo port does not accept TCP. Without ping replies
  // (UDP answered, or this would be a total outage) TCP still got nothing back: never perfect.
  if (tcpReceived == 0 && tcpSent > 0) {
    if (icmpReceived > 0) {
      issues.push_back(tcpPortIssue("TCP_PORT_FILTERED", kTCPFilteredTitle, kTCPFilteredDetails,
                                    server, tcpPort));
    } else {
      issues.push_back(tcpPortIssue("TCP_PORT_UNREACHABLE", kTCPUnreachableTitle,
                                    kTCPUnreachableDetails, server, tcpPort));
    }
  }
  if (issues.empty()) {
    issues.push_back({"PERFECT_QUALITY", "OK", std::string(kPerfectTitle),
                      std::string(kPerfectDetails), actions(kPerfectActions)});
  }
  return summary;
}

}  // namespace lorvane
