// The computer's local time zone applied to a moment, daylight saving included. Thread-safe.
#pragma once

#include <cstdint>

namespace lorvane {

struct LocalTime {
  int Year = 1970;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int OffsetSeconds = 0;  // local time minus UTC; negative west of Greenwich
};

// The local calendar time and zone offset at `unix_seconds` (seconds since 1970-01-01 UTC).
LocalTime LocalTimeAt(int64_t unix_seconds);

}  // namespace lorvane
