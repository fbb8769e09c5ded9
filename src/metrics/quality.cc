#include "metrics/quality.h"

#include <string_view>

namespace lorvane {

namespace {

// The record's one-line messages, one per verdict.
constexpr std::string_view kEchoNoReplies =
    "100% потеря пакетов. Сервер недоступен или соединение разорвано.";
constexpr std::string_view kEchoExcellent =
    "Отлично: Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
constexpr std::string_view kEchoFair =
    "Удовлетворительно: Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";
constexpr std::string_view kEchoPoor =
    "Проблема: Потери > 2% или джиттер > 50мс. Работа в RDP будет некомфортной, проблема на "
    "линии связи.";

constexpr std::string_view kICMPExcellent = "ICMP: Канал чистый, задержки минимальны.";
constexpr std::string_view kICMPFair = "ICMP: Допустимые задержки, канал стабилен.";
constexpr std::string_view kICMPPoor = "ICMP: Высокие потери или задержки на сетевом уровне.";

void set(Stats& s, const char* verdict, std::string_view message) {
  s.Verdict = verdict;
  s.VerdictMsg = std::string(message);
}

}  // namespace

VerdictStatus EchoVerdict(double lossPercent, Duration jitter) {
  const double jms = wholeMillis(jitter);
  if (lossPercent == 0.0 && jms < ExcellentJitterBelowMs) return VerdictExcellent;
  if (lossPercent <= AcceptableLossPercent && jms <= FairJitterMaxMs) return VerdictFair;
  return VerdictPoor;
}

void JudgeEchoRecord(Stats& s) {
  if (s.Received == 0) return set(s, VerdictPoor, kEchoNoReplies);
  const VerdictStatus verdict = EchoVerdict(s.LossPercent, s.Jitter);
  if (verdict == VerdictExcellent) return set(s, VerdictExcellent, kEchoExcellent);
  if (verdict == VerdictFair) return set(s, VerdictFair, kEchoFair);
  set(s, VerdictPoor, kEchoPoor);
}

void JudgeICMPRecord(Stats& s) {
  if (s.LossPercent == 0 && s.AvgRTT < ICMPExcellentAvgRTTBelow) {
    return set(s, VerdictExcellent, kICMPExcellent);
  }
  if (s.LossPercent <= AcceptableLossPercent) return set(s, VerdictFair, kICMPFair);
  set(s, VerdictPoor, kICMPPoor);
}

}  // namespace lorvane
