#include "platform/console_colors.h"

#include <array>

namespace lorvane {

namespace {

constexpr uint16_t kForeground = kForegroundBlue | kForegroundGreen | kForegroundRed | kForegroundIntensity;

enum class Change { Bold, Color, Reset };

struct Sequence {
  std::string_view code;
  Change change;
  uint16_t color;  // for Change::Color
};

constexpr std::array<Sequence, 6> kSequences = {{
    {"\033[1m", Change::Bold, 0},
    {"\033[1;31m", Change::Color, kForegroundRed},
    {"\033[1;32m", Change::Color, kForegroundGreen},
    {"\033[1;33m", Change::Color, kForegroundRed | kForegroundGreen},
    {"\033[1;36m", Change::Color, kForegroundGreen | kForegroundBlue},
    {"\033[0m", Change::Reset, 0},
}};

uint16_t applied(const Sequence& s, const ConsoleColors& colors) {
  switch (s.change) {
    case Change::Bold:
      return colors.Current | kForegroundIntensity;
    case Change::Color:
      return static_cast<uint16_t>((colors.Current & ~kForeground) | s.color | kForegroundIntensity);
    case Change::Reset:
      break;
  }
  return colors.Original;
}

}  // namespace

std::vector<ConsolePiece> TranslateColorCodes(std::string_view text, ConsoleColors& colors) {
  std::vector<ConsolePiece> pieces;
  size_t textStart = 0;
  size_t pos = 0;
  while ((pos = text.find('\033', pos)) != std::string_view::npos) {
    const Sequence* found = nullptr;
    for (const Sequence& s : kSequences) {
      if (text.substr(pos).starts_with(s.code)) found = &s;
    }
    if (found == nullptr) {
      ++pos;
      continue;
    }
    if (pos > textStart) pieces.push_back({text.substr(textStart, pos - textStart), std::nullopt});
    colors.Current = applied(*found, colors);
    pieces.push_back({{}, colors.Current});
    pos += found->code.size();
    textStart = pos;
  }
  if (textStart < text.size()) pieces.push_back({text.substr(textStart), std::nullopt});
  return pieces;
}

}  // namespace lorvane
