#include "report/verdict.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

Stats record(int64_t sent, int64_t received, double loss, int64_t jitterNs) {
  Stats s;
  s.Sent = sent;
  s.Received = received;
  s.Lost = sent - received;
  s.LossPercent = loss;
  s.Jitter = Duration(jitterNs);
  return s;
}

const char* const kUDPBlocked =
    "КРИТИЧНО: UDP заблокирован провайдером. RDP вынужден работать в аварийном режиме TCP "
    "Fallback (возможны частые глухие зависания).";
const char* const kOffline =
    "КРИТИЧНО: Сервер полностью недоступен по TCP и UDP. Проверьте интернет или подключение к "
    "OpenVPN.";
const char* const kExcellent = "Потерь нет, джиттер < 20мс. RDP будет работать идеально.";
const char* const kFair = "Потери до 1-2%, джиттер до 50мс. Возможны редкие подлагивания.";

std::string poor(const char* loss, const char* jitter) {
  return std::string("Потери > 2% (факт: ") + loss + "%) или джиттер > 50мс (факт: " + jitter +
         "мс). Работа в RDP будет некомфортной, проблема на линии связи.";
}

TEST(EvaluateOverallVerdict, FollowsUDPAndTellsBlockedUDPFromOutage) {
  const std::optional<Stats> none;
  struct Case {
    const char* name;
    std::optional<Stats> tcp, udp;
    const char* verdict;
    std::string message;
  };
  const Case cases[] = {
      {"TCP replies, UDP none", record(100, 100, 0, 0), record(100, 0, 100, 0), "POOR",
       kUDPBlocked},
      {"TCP one reply, UDP absent", record(100, 1, 99, 0), none, "POOR", kUDPBlocked},
      {"neither replies", record(100, 0, 100, 0), record(100, 0, 100, 0), "POOR", kOffline},
      {"UDP absent, TCP none", record(100, 0, 100, 0), none, "POOR", kOffline},
      {"both absent", none, none, "POOR", kOffline},
      {"UDP 1 of 100, TCP none", record(100, 0, 100, 0), record(100, 1, 99, 0), "POOR",
       poor("99.0", "0.0")},
      {"jitter 19.999999 ms", record(1, 1, 0, 0), record(100, 100, 0, 19'999'999), "EXCELLENT",
       kExcellent},
      {"jitter 20 ms", record(1, 1, 0, 0), record(100, 100, 0, 20'000'000), "FAIR", kFair},
      {"loss 2, jitter 50.999999 ms", none, record(100, 98, 2.0, 50'999'999), "FAIR", kFair},
      {"loss 2.01", none, record(100, 98, 2.01, 0), "POOR", poor("2.0", "0.0")},
      {"loss 0, jitter 51 ms", none, record(100, 100, 0, 51'000'000), "POOR",
       poor("0.0", "51.0")},
      {"tiny loss rules out EXCELLENT", none, record(1000, 999, 0.1, 0), "FAIR", kFair},
      {"loss 2.0408", none, record(49, 48, 2.0408163265306123, 51'900'000), "POOR",
       poor("2.0", "51.0")},
  };
  for (const Case& c : cases) {
    FullReport r;
    r.TCP = c.tcp;
    r.UDP = c.udp;
    r.OverallVerdict = "stale";
    evaluateOverallVerdict(r);
    EXPECT_EQ(r.OverallVerdict, c.verdict) << c.name;
    EXPECT_EQ(r.VerdictMessage, c.message) << c.name;
  }
}

TEST(EvaluateOverallVerdict, MatchesTheUDPRecordsOwnVerdictWheneverUDPReplied) {
  for (int64_t received : {100, 99, 98, 97, 50, 1}) {
    for (int64_t jitter : {0, 19'999'999, 20'000'000, 50'999'999, 51'000'000}) {
      std::vector<Duration> rtts(static_cast<size_t>(received), Duration(10'000'000));
      rtts.back() += Duration(jitter * 16);  // one step of 16 × jitter makes that jitter
      FullReport r;
      r.UDP = CalculateStats("UDP", 100, rtts);
      evaluateOverallVerdict(r);
      EXPECT_EQ(r.OverallVerdict, r.UDP->Verdict) << received << " " << jitter;
    }
  }
}

TEST(SetDNSFailureVerdict, IsPoorWithTheDNSMessage) {
  FullReport r;
  setDNSFailureVerdict(r);
  EXPECT_EQ(r.OverallVerdict, "POOR");
  EXPECT_EQ(r.VerdictMessage, "Сбой DNS: сервер не найден.");
}

}  // namespace
}  // namespace lorvane
