#include "report/console_report.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(TechnicalSummary, AbsentRecordsShowNotAvailable) {
  FullReport r;
  Stats udp;
  udp.Sent = 100;
  udp.Lost = 100;
  udp.LossPercent = 100.0;
  r.UDP = udp;
  const std::string text = formatTechnicalSummary(r, false);
  EXPECT_NE(text.find("\nTCP      | N/A          | N/A            | N/A        | N/A        | -       \n"),
            std::string::npos)
      << text;
  // The loss text overruns its field of 12 and pushes the rest of the row along.
  EXPECT_NE(text.find("\nUDP      | 100/100 (100.0%) | 0.0/0.0/0.0    | 0.0 ms     | 0.0 ms     | 0       \n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ICMP"), std::string::npos);
}

TEST(UserVerdict, TitleAndColourFollowTheVerdict) {
  struct Case {
    const char* verdict;
    bool colour;
    const char* want;
  };
  const Case cases[] = {
      {"FAIR", true, "\n\033[1;33m🟡 ВЕРДИКТ: УДОВЛЕТВОРИТЕЛЬНО\033[0m\n\033[1;33m   сообщение\033[0m\n\n"},
      {"EXCELLENT", true, "\n\033[1;32m🟢 ВЕРДИКТ: ОТЛИЧНО\033[0m\n\033[1;32m   сообщение\033[0m\n\n"},
      {"POOR", true, "\n\033[1;31m🔴 ВЕРДИКТ: ПРОБЛЕМА\033[0m\n\033[1;31m   сообщение\033[0m\n\n"},
      {"", false, "\n🔴 ВЕРДИКТ: ПРОБЛЕМА\n   сообщение\n\n"},
      {"FAIR", false, "\n🟡 ВЕРДИКТ: УДОВЛЕТВОРИТЕЛЬНО\n   сообщение\n\n"},
  };
  for (const Case& c : cases) {
    FullReport r;
    r.OverallVerdict = c.verdict;
    r.VerdictMessage = "сообщение";
    EXPECT_EQ(formatUserVerdict(r, c.colour), c.want) << c.verdict;
  }
}

TEST(Troubleshooting, PrintsNothingWithoutIssues) {
  EXPECT_EQ(formatTroubleshooting(std::nullopt, true), "");
  EXPECT_EQ(formatTroubleshooting(DiagnosticSummary{}, true), "");
}

TEST(Troubleshooting, BadgesActionsAndUnknownSeverities) {
  DiagnosticSummary s;
  s.Issues = {
      {"PERFECT_QUALITY", "OK", "Всё хорошо", "Причина 1", {}},
      {"X", "SOMETHING", "Без значка", "", {"шаг"}},
      {"Y", "INFO", "Инфо", "Причина 3", {"а", "б"}},
  };
  const std::string rule(66, '-');
  EXPECT_EQ(formatTroubleshooting(s, false),
            "🛠  ДИАГНОСТИЧЕСКИЙ РАЗБОР И РЕКОМЕНДАЦИИ:\n" + rule + "\n" +
                "1. [🟢 ОК] Всё хорошо\n"
                "   📝 Причина: Причина 1\n"
                "\n"
                "2.  Без значка\n"
                "   📝 Причина: \n"
                "   💡 Что сделать:\n"
                "      • шаг\n"
                "\n"
                "3. [ℹ️ ИНФО] Инфо\n"
                "   📝 Причина: Причина 3\n"
                "   💡 Что сделать:\n"
                "      • а\n"
                "      • б\n"
                "\n" +
                rule + "\n");
  const std::string coloured = formatTroubleshooting(s, true);
  EXPECT_TRUE(coloured.starts_with("\033[1m🛠  ДИАГНОСТИЧЕСКИЙ РАЗБОР И РЕКОМЕНДАЦИИ:\033[0m\n"));
  EXPECT_NE(coloured.find("\n1. \033[1;32m[🟢 ОК]\033[0m Всё хорошо\n"), std::string::npos);
  EXPECT_NE(coloured.find("\n2.  Без значка\n"), std::string::npos);  // no colour, no badge
  EXPECT_NE(coloured.find("\n3. \033[1;36m[ℹ️ ИНФО]\033[0m Инфо\n"), std::string::npos);
}

}  // namespace
}  // namespace lorvane
