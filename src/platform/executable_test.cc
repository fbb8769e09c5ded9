#include "platform/executable.h"

#include <gtest/gtest.h>

#include "platform/local_time.h"

namespace lorvane {
namespace {

TEST(ExecutablePath, NamesTheRunningTestProgram) {
  const auto path = ExecutablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute()) << *path;
  EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
  EXPECT_NE(path->filename().string().find("lorvane_tests"), std::string::npos) << *path;
}

TEST(CommandLineArgsUtf8, StartsWithTheProgram) {
  char program[] = "lorvane_tests";
  char* argv[] = {program, nullptr};
  const auto args = CommandLineArgsUtf8(1, argv);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args.front().find("lorvane_tests"), std::string::npos);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

TEST(LocalTimeAt, OffsetIsTheDistanceFromUTCOfTheSameFields) {
  // Midwinter, midsummer and today, so that a zone with daylight saving shows both offsets.
  for (const int64_t t : {int64_t{1704067200} + 15 * 86400, int64_t{1719792000},
                          int64_t{std::time(nullptr)}}) {
    const LocalTime lt = LocalTimeAt(t);
    const int64_t as_utc = daysFromCivil(lt.Year, lt.Month, lt.Day) * 86400 + lt.Hour * 3600 +
                           lt.Minute * 60 + lt.Second;
    EXPECT_EQ(as_utc - t, lt.OffsetSeconds) << t;
    EXPECT_LE(std::abs(lt.OffsetSeconds), 15 * 3600) << t;
  }
}

}  // namespace
}  // namespace lorvane
