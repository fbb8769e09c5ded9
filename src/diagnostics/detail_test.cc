#include "diagnostics/detail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/hosts.h"
#include "metrics/quality.h"

namespace lorvane {
namespace {

using std::chrono::milliseconds;

UDPDirections flow(int64_t to, int64_t from, int64_t unknown, Duration jitterTo,
                   Duration jitterFrom, int64_t duplicates = 0) {
  UDPDirections d;
  d.Stamped = true;
  d.Sent = 100;
  d.Answered = 100 - to - from - unknown;
  d.LostToServer = to;
  d.LostFromServer = from;
  d.LostUnknown = unknown;
  d.JitterToServer = jitterTo;
  d.JitterFromServer = jitterFrom;
  d.Duplicates = duplicates;
  return d;
}

UDPDirections unstamped(int64_t lost) {
  UDPDirections d = flow(0, 0, lost, Duration(0), Duration(0));
  d.Stamped = false;
  d.Answered = d.Sent - lost;
  return d;
}

GatewayCheck gateway(int64_t successes) {
  return {"rdgw.example.com", 443, 3, successes, {}, successes == 3 ? "" : "refused"};
}

// Each conclusion is told by its opening words.
std::vector<std::string> openings(const std::vector<std::string>& conclusions) {
  std::vector<std::string> out;
  for (const std::string& c : conclusions) out.push_back(c.substr(0, c.find(':')));
  return out;
}

TEST(ConcludeDetail, OneConclusionPerFindingInAFixedOrder) {
  const Duration calm = milliseconds(3);
  GatewayCheck nameNotFound = gateway(0);
  nameNotFound.NameNotFound = true;
  const Duration above = HighJitterAbove + Duration(1);
  struct Case {
    const char* name;
    UDPDirections udp;
    std::optional<GatewayCheck> gateway;
    std::vector<std::string> want;
  };
  const std::string clean =
      "Потерь и заметных колебаний задержки нет ни по пути к серверу, ни на обратном пути.";
  const Case cases[] = {
      {"clean, inside the VPN", flow(0, 0, 0, calm, calm), std::nullopt, {clean}},
      {"jitter at the threshold is not reported", flow(0, 0, 0, HighJitterAbove, HighJitterAbove),
       std::nullopt, {clean}},
      {"uplink loss", flow(3, 0, 0, calm, calm), std::nullopt, {"Потери по пути к серверу"}},
      {"everything at once", flow(3, 2, 1, above, above, 4), gateway(2),
       {"Потери по пути к серверу", "Потери на обратном пути от сервера",
        "Для 1 потерянных пакетов направление определить не удалось",
        "Задержка сильно колеблется по пути к серверу (джиттер 25.0 мс)",
        "Задержка сильно колеблется на обратном пути от сервера (джиттер 25.0 мс)",
        "Получено 4 повторных ответов",
        "RD Gateway rdgw.example.com принимает не каждое подключение на порт 443 (2 из 3 "
        "попыток)"}},
      {"unstamped answers, gateway down", unstamped(5),
       gateway(0),
       {"Сервер диагностики не ставит в ответах отметки времени (старая версия lorvane-echo или "
        "другой эхо-сервер)",
        "RD Gateway rdgw.example.com недоступен на порту 443 (0 из 3 попыток)"}},
      {"no answer at all", unstamped(100), std::nullopt,
       {"Ни один ответ UDP не вернулся"}},
      {"gateway name not found", flow(0, 0, 0, calm, calm), nameNotFound,
       {clean.substr(0, clean.find(':')), "Имя RD Gateway rdgw.example.com не найдено в DNS"}},
      {"gateway up", flow(0, 0, 0, calm, calm), gateway(3),
       {clean.substr(0, clean.find(':')), "RD Gateway rdgw.example.com принимает подключения на порт 443"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openings(ConcludeDetail(c.udp, c.gateway)), c.want);
  }
}

TEST(ConcludeDetail, LossTextsCarryCountsPercentAndWhomToTell) {
  const auto texts = ConcludeDetail(flow(3, 1, 0, Duration(0), Duration(0)), std::nullopt);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("Потери по пути к серверу: 3 из 100 пакетов (3.0%). ")) << texts[0];
  EXPECT_NE(texts[0].find("Wi-Fi"), std::string::npos);
  EXPECT_TRUE(texts[1].starts_with("Потери на обратном пути от сервера: 1 из 100 пакетов (1.0%). "));
  EXPECT_TRUE(texts[1].ends_with("системным администраторам " + std::string(CompanyName) + "."));
}

}  // namespace
}  // namespace lorvane
