#include "platform/console_colors.h"

#include <gtest/gtest.h>

namespace lorvane {

void PrintTo(const ConsolePiece& p, std::ostream* os) {
  if (p.Attributes) {
    *os << "attributes " << *p.Attributes;
  } else {
    *os << testing::PrintToString(std::string(p.Text));
  }
}

namespace {

ConsolePiece text(std::string_view t) { return {t, std::nullopt}; }
ConsolePiece attrs(uint16_t a) { return {{}, a}; }

TEST(TranslateColorCodes, TurnsTheSixSequencesIntoAttributesAndKeepsAllElse) {
  // Grey on blue, as a console may be set up: the background is never touched.
  constexpr uint16_t kGreyOnBlue = 0x17;
  constexpr uint16_t kBlueBack = 0x10;
  const struct {
    std::string_view in;
    uint16_t current;  // attributes before the write
    std::vector<ConsolePiece> want;
    uint16_t after;
  } cases[] = {
      {"", kGreyOnBlue, {}, kGreyOnBlue},
      {"plain текст\n", kGreyOnBlue, {text("plain текст\n")}, kGreyOnBlue},
      {"\033[1mЗаголовок\033[0m\n", kGreyOnBlue,
       {attrs(kGreyOnBlue | 0x8), text("Заголовок"), attrs(kGreyOnBlue), text("\n")}, kGreyOnBlue},
      {"\033[1;31mx", kGreyOnBlue, {attrs(kBlueBack | 0x4 | 0x8), text("x")}, kBlueBack | 0xC},
      {"\033[1;32mx", kGreyOnBlue, {attrs(kBlueBack | 0x2 | 0x8), text("x")}, kBlueBack | 0xA},
      {"\033[1;33mx", kGreyOnBlue, {attrs(kBlueBack | 0x6 | 0x8), text("x")}, kBlueBack | 0xE},
      {"\033[1;36mx", kGreyOnBlue, {attrs(kBlueBack | 0x3 | 0x8), text("x")}, kBlueBack | 0xB},
      // A colour after bold replaces the foreground; bold after a colour keeps it.
      {"\033[1m\033[1;31m", kGreyOnBlue, {attrs(0x1F), attrs(0x1C)}, 0x1C},
      {"\033[1;32m\033[1m!", kGreyOnBlue, {attrs(0x1A), attrs(0x1A), text("!")}, 0x1A},
      // Reset returns to what the console had, whatever came between.
      {"a\033[0mb", 0x1C, {text("a"), attrs(kGreyOnBlue), text("b")}, kGreyOnBlue},
      // Other sequences, cut-off ones and a lone escape stay text.
      {"\033[31mx\033[1;34m", kGreyOnBlue, {text("\033[31mx\033[1;34m")}, kGreyOnBlue},
      {"x\033[1;3", kGreyOnBlue, {text("x\033[1;3")}, kGreyOnBlue},
      {"\033\033[0m\033", 0x1C, {text("\033"), attrs(kGreyOnBlue), text("\033")}, kGreyOnBlue},
  };
  for (const auto& c : cases) {
    ConsoleColors colors{.Original = kGreyOnBlue, .Current = c.current};
    EXPECT_EQ(TranslateColorCodes(c.in, colors), c.want) << testing::PrintToString(c.in);
    EXPECT_EQ(colors.Current, c.after) << testing::PrintToString(c.in);
    EXPECT_EQ(colors.Original, kGreyOnBlue);
  }
}

TEST(TranslateColorCodes, PiecesJoinToTheTextWithoutItsSequences) {
  ConsoleColors colors{.Original = 7, .Current = 7};
  const std::string_view in =
      "\033[1;36m━━━\033[0m\n\033[1;32m🟢 ВЕРДИКТ: ОТЛИЧНО\033[0m\n\033[1;33m  ⚠️ \033[0m";
  std::string joined;
  for (const ConsolePiece& p : TranslateColorCodes(in, colors)) joined += p.Text;
  EXPECT_EQ(joined, "━━━\n🟢 ВЕРДИКТ: ОТЛИЧНО\n  ⚠️ ");
  EXPECT_EQ(colors.Current, 7);
}

}  // namespace
}  // namespace lorvane
