#include "metrics/stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lorvane {

Stats CalculateStats(const std::string& protocol, int64_t sent, std::span<const Duration> rtts) {
  Stats s;
  s.Protocol = protocol;
  s.Sent = sent;
  s.Received = static_cast<int64_t>(rtts.size());
  s.Lost = s.Sent - s.Received;
  if (s.Sent > 0) {
    // Divide first, then scale: 1 of 3 lost is 33.33333333333333, not ...336.
    s.LossPercent = static_cast<double>(s.Sent - s.Received) / static_cast<double>(s.Sent) * 100.0;
  }
  if (rtts.empty()) {
    s.Verdict = VerdictPoor;
    s.VerdictMsg = "100% потеря пакетов. Сервер недоступен или соединение разорвано.";
    return s;
  }

  int64_t sum = 0;
  s.MinRTT = s.MaxRTT = rtts.front();
  for (Duration rtt : rtts) {
    s.MinRTT = std::min(s.MinRTT, rtt);
    s.MaxRTT = std::max(s.MaxRTT, rtt);
    sum += rtt.count();
  }
  s.AvgRTT = Duration(sum / s.Received);

  std::vector<Duration> sorted(rtts.begin(), rtts.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t m = sorted.size() / 2;
  s.MedianRTT = sorted.size() % 2 == 1 ? sorted[m]
                                       : Duration((sorted[m - 1].count() + sorted[m].count()) / 2);

  double j = 0.0;
  for (size_t i = 1; i < rtts.size(); ++i) {
    const int64_t d = rtts[i].count() - rtts[i - 1].count();
    j += (std::fabs(static_cast<double>(d)) - j) / 16.0;
  }
  s.Jitter = Duration(static_cast<int64_t>(j));

  const double jms = wholeMillis(s.Jitter);
  if (s.LossPercent == 0.0 && jms < 20) {
    s.Verdict = VerdictExcellent;
    s.VerdictMsg = "Отлично: Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
  } else if (s.LossPercent <= 2.0 && jms <= 50) {
    s.Verdict = VerdictFair;
    s.VerdictMsg =
        "Удовлетворительно: Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";
  } else {
    s.Verdict = VerdictPoor;
    s.VerdictMsg =
        "Проблема: Потери > 2% или джиттер > 50мс. Работа в RDP будет некомфортной, проблема на "
        "линии связи.";
  }
  return s;
}

}  // namespace lorvane
