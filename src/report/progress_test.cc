#include "report/progress.h"

#include <gtest/gtest.h>

#include "testing/golden.h"

namespace lorvane {
namespace {

using test_support::Visible;

TEST(ProgressBar, MatchesGoldenFile) {
  // Each line of the file is one call's output with CR, ESC and LF spelled out, then "|".
  struct Case {
    const char* label;
    int64_t seq, total;
    Duration rtt;
    bool lost, colour;
  };
  const Case cases[] = {
      {"TCP Echo", 1, 100, Duration(12'345'678), false, false},  // fill 0
      {"TCP Echo", 5, 100, Duration(999), false, false},         // fill 1; 0.0 ms
      {"UDP Echo", 3, 7, Duration(100'000'000), false, false},   // fill 8
      {"UDP Echo", 99, 100, Duration(0), true, false},           // plain marker, 6 spaces
      {"UDP Echo", 100, 100, Duration(1'234'567), false, false}, // full bar, line ends
      {"TCP Echo", 7, 1000, Duration(5'000'000), false, false},  // total wider than its field
      {"TCP Echo", 1000, 1000, Duration(0), true, false},
      {"UDP Echo", 2, 3, Duration(0), true, true},               // coloured marker, 6 spaces
      {"UDP Echo", 3, 3, Duration(12'345'678), false, true},     // colour only on the marker
      {"Длинная метка", 1, 1, Duration(1'500'000'000), false, false},
  };
  std::string text;
  for (const Case& c : cases) {
    std::string line = formatProgressBar(c.label, c.seq, c.total, c.rtt, c.lost, c.colour);
    if (!c.colour) {
      EXPECT_EQ(line.find('\033'), std::string::npos);
    }
    EXPECT_EQ(line.ends_with('\n'), c.seq == c.total) << c.seq << "/" << c.total;
    std::string visible = Visible(line);
    if (visible.ends_with('\n')) visible.replace(visible.size() - 1, 1, "\\n");
    text += visible + "|\n";
  }
  EXPECT_GOLDEN("report/testdata/progress.txt", text);
}

TEST(ProgressBar, EveryRedrawCoversThePreviousOne) {
  // Visible width: escape sequences take no room on the console.
  const auto width = [](std::string s) {
    for (size_t at; (at = s.find('\033')) != std::string::npos;) s.erase(at, s.find('m', at) - at + 1);
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 && c != '\r' && c != '\n';
    return n;
  };
  for (bool colour : {false, true}) {
    const size_t measured = width(formatProgressBar("UDP Echo", 4, 100, Duration(123'456'789), false, colour));
    const size_t lost = width(formatProgressBar("UDP Echo", 5, 100, Duration(0), true, colour));
    EXPECT_EQ(measured, lost) << "colour " << colour;
  }
}

TEST(ProgressBar, FillIsTwentyTimesSeqOverTotal) {
  for (int64_t total : {1, 3, 7, 100, 1000}) {
    for (int64_t seq = 1; seq <= total; ++seq) {
      const std::string line = formatProgressBar("X", seq, total, Duration(0), false, false);
      const size_t open = line.find('[');
      const std::string bar = line.substr(open + 1, 20);
      const int64_t fill = 20 * seq / total;
      std::string want(static_cast<size_t>(fill), '=');
      if (fill < 20) want.append(1, '>').append(static_cast<size_t>(19 - fill), ' ');
      ASSERT_EQ(bar, want) << seq << "/" << total;
      ASSERT_EQ(line[open + 21], ']');
    }
  }
}

}  // namespace
}  // namespace lorvane
