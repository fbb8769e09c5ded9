#include "text/format.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(FormatText, WidthsCountCodePointsAndLongerTextsStayWhole) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {FormatText("[%-8s]", "TCP"), "[TCP     ]"},
      {FormatText("[%-8s]", "Протокол"), "[Протокол]"},  // 8 letters, 16 bytes
      {FormatText("[%-12s]", "Потери (%)"), "[Потери (%)  ]"},
      {FormatText("[%-14s]", "RTT Мин/Ср/Макс"), "[RTT Мин/Ср/Макс]"},  // 15 > 14
      {FormatText("[%-4s]", "🟢"), "[🟢   ]"},                           // one code point
      {FormatText("[%-4s]", "ℹ️"), "[ℹ️  ]"},                            // two: U+2139 U+FE0F
      {FormatText("[%3d/%-3d]", 7, 1000), "[  7/1000]"},
      {FormatText("[%3d]", -5), "[ -5]"},
      {FormatText("[%5s]", "ab"), "[   ab]"},
      {FormatText("[%-3d]", int64_t{100}), "[100]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatText, NumbersAndPercentSigns) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {FormatText("%.1f%% (факт: %.1fмс)", 2.0408163265306123, 51.0), "2.0% (факт: 51.0мс)"},
      {FormatText("%.1f", 1.234), "1.2"},
      {FormatText("%.1f", 0.25), "0.2"},   // exactly half: to even, as printf does
      {FormatText("%.1f", 0.35), "0.3"},   // 0.35 is stored just below the half
      {FormatText("%.1f", 12.345678), "12.3"},
      {FormatText("%.0f%%", 75.0), "75%"},
      {FormatText("%.1f", 100.0), "100.0"},
      {FormatText("%d", int64_t{-9223372036854775807} - 1), "-9223372036854775808"},
      {FormatText("%s и %v", std::string("текст"), "ошибка"), "текст и ошибка"},
      {FormatText("%d %s", 1), "1 %!(MISSING)"},
      {FormatText("100%"), "100%"},
      {FormatText("%s", 5), "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatText, ArgumentsAreNotReadAsFormats) {
  EXPECT_EQ(FormatText("'%s' %d", "50%d", 3), "'50%d' 3");
}

TEST(PadRight, CountsCodePointsNotBytes) {
  EXPECT_EQ(PadRight("ПОТЕРЯ", 12), "ПОТЕРЯ      ");
  EXPECT_EQ(PadLeft("ОК", 3), " ОК");
  EXPECT_EQ(PadRight("длинный текст", 3), "длинный текст");
  EXPECT_EQ(CodePointCount("⚡ Lorvane"), 9u);
}

}  // namespace
}  // namespace lorvane
