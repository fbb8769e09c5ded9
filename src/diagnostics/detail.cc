#include "diagnostics/detail.h"

#include "config/hosts.h"
#include "metrics/quality.h"
#include "metrics/stats.h"
#include "text/format.h"

namespace lorvane {

namespace {

// Every conclusion the detail section shows. Placeholders are FormatText's.
constexpr std::string_view kNoStamps =
    "Сервер диагностики не ставит в ответах отметки времени (старая версия lorvane-echo или "
    "другой эхо-сервер): направление потерь и джиттера определить нельзя. Остальные измерения "
    "действительны.";
constexpr std::string_view kNoAnswers =
    "Ни один ответ UDP не вернулся: направление потерь определить нельзя.";
constexpr std::string_view kLossToServer =
    "Потери по пути к серверу: %d из %d пакетов (%.1f%%). Пакеты пропадают на вашей стороне, "
    "в исходящем канале: проверьте Wi-Fi (пересядьте ближе к роутеру или подключитесь кабелем) "
    "и остановите выгрузку файлов, облачный бэкап и торренты, которые занимают исходящий канал.";
constexpr std::string_view kLossFromServer =
    "Потери на обратном пути от сервера: %d из %d пакетов (%.1f%%). Пакеты доходят до сервера, "
    "но ответы теряются по дороге к вам: проблема на стороне интернет-провайдера или сервера "
    "компании. Передайте этот отчет провайдеру и системным администраторам %s.";
constexpr std::string_view kLossUnknown =
    "Для %d потерянных пакетов направление определить не удалось: после них не пришло ни "
    "одного ответа сервера.";
constexpr std::string_view kJitterToServer =
    "Задержка сильно колеблется по пути к серверу (джиттер %.1f мс): перегружен ваш исходящий "
    "канал или нестабилен Wi-Fi. Остановите выгрузку файлов и видеозвонки, перейдите на "
    "кабельное подключение Ethernet.";
constexpr std::string_view kJitterFromServer =
    "Задержка сильно колеблется на обратном пути от сервера (джиттер %.1f мс): перегружен канал "
    "провайдера или сервера компании. Если повторяется регулярно — передайте данный отчет "
    "провайдеру и системным администраторам %s.";
constexpr std::string_view kClean =
    "Потерь и заметных колебаний задержки нет ни по пути к серверу, ни на обратном пути.";
constexpr std::string_view kDuplicates =
    "Получено %d повторных ответов: сеть по пути дублирует пакеты (так бывает при сбоях Wi-Fi "
    "или оборудования провайдера). На работу RDP это почти не влияет.";
constexpr std::string_view kGatewayReachable =
    "RD Gateway %s принимает подключения на порт %d: %d из %d попыток успешны.";
constexpr std::string_view kGatewayUnstable =
    "RD Gateway %s принимает не каждое подключение на порт %d (%d из %d попыток): удалённый "
    "рабочий стол может подключаться не с первого раза. Если повторяется — сообщите системным "
    "администраторам %s.";
constexpr std::string_view kGatewayNameNotFound =
    "Имя RD Gateway %s не найдено в DNS: проверьте подключение к интернету. Если ошибка "
    "повторяется — сообщите системным администраторам %s.";
constexpr std::string_view kGatewayUnreachable =
    "RD Gateway %s недоступен на порту %d (0 из %d попыток): вероятно, порт закрыт файрволом "
    "компании или вашей сети. Сообщите системным администраторам %s о недоступности шлюза.";

void concludeUDP(const UDPDirections& udp, std::vector<std::string>& out) {
  if (!udp.Stamped) {
    out.emplace_back(udp.Answered == 0 ? kNoAnswers : kNoStamps);
    return;
  }
  const size_t before = out.size();
  const auto percent = [&](int64_t lost) { return PercentLost(udp.Sent, udp.Sent - lost); };
  if (udp.LostToServer > 0) {
    out.push_back(FormatText(kLossToServer, udp.LostToServer, udp.Sent,
                             percent(udp.LostToServer)));
  }
  if (udp.LostFromServer > 0) {
    out.push_back(FormatText(kLossFromServer, udp.LostFromServer, udp.Sent,
                             percent(udp.LostFromServer), CompanyName));
  }
  if (udp.LostUnknown > 0) out.push_back(FormatText(kLossUnknown, udp.LostUnknown));
  if (udp.JitterToServer > HighJitterAbove) {
    out.push_back(FormatText(kJitterToServer, durationToMs(udp.JitterToServer)));
  }
  if (udp.JitterFromServer > HighJitterAbove) {
    out.push_back(FormatText(kJitterFromServer, durationToMs(udp.JitterFromServer), CompanyName));
  }
  if (out.size() == before) out.emplace_back(kClean);
}

std::string concludeGateway(const GatewayCheck& g) {
  if (g.Successes == g.Attempts) {
    return FormatText(kGatewayReachable, g.Host, g.Port, g.Successes, g.Attempts);
  }
  if (g.Successes > 0) {
    return FormatText(kGatewayUnstable, g.Host, g.Port, g.Successes, g.Attempts, CompanyName);
  }
  if (g.NameNotFound) return FormatText(kGatewayNameNotFound, g.Host, CompanyName);
  return FormatText(kGatewayUnreachable, g.Host, g.Port, g.Attempts, CompanyName);
}

}  // namespace

std::vector<std::string> ConcludeDetail(const UDPDirections& udp,
                                        const std::optional<GatewayCheck>& gateway) {
  std::vector<std::string> out;
  concludeUDP(udp, out);
  if (udp.Duplicates > 0) out.push_back(FormatText(kDuplicates, udp.Duplicates));
  if (gateway) out.push_back(concludeGateway(*gateway));
  return out;
}

}  // namespace lorvane
