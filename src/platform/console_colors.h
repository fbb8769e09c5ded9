// The six colour sequences of the console report turned into console text attributes, for a
// Windows console that would show the sequences as text. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lorvane {

// Console text attribute bits, with the values Windows gives FOREGROUND_BLUE, FOREGROUND_GREEN,
// FOREGROUND_RED and FOREGROUND_INTENSITY; the other bits (background and the like) are kept.
inline constexpr uint16_t kForegroundBlue = 0x1;
inline constexpr uint16_t kForegroundGreen = 0x2;
inline constexpr uint16_t kForegroundRed = 0x4;
inline constexpr uint16_t kForegroundIntensity = 0x8;

// One step of writing: either text to write as it is, or new attributes to set first.
struct ConsolePiece {
  std::string_view Text;
  std::optional<uint16_t> Attributes;  // set: change the attributes; Text is then empty
  bool operator==(const ConsolePiece&) const = default;
};

// The attributes in use while a console is written, carried from one write to the next.
struct ConsoleColors {
  uint16_t Original = 0;  // what the console had before; "\033[0m" returns to it
  uint16_t Current = 0;
};

// Splits `text` at the sequences "\033[1m" (bold: bright), "\033[1;31m" red, "\033[1;32m"
// green, "\033[1;33m" yellow, "\033[1;36m" cyan (all bright) and "\033[0m" (reset), each
// becoming the attributes it asks for, and updates `colors.Current`. Any other escape
// sequence, or one cut off at the end of `text`, stays text. The pieces point into `text`.
std::vector<ConsolePiece> TranslateColorCodes(std::string_view text, ConsoleColors& colors);

}  // namespace lorvane
