#include "platform/local_time.h"

#include <ctime>

namespace lorvane {

LocalTime LocalTimeAt(int64_t unix_seconds) {
  const __time64_t t = unix_seconds;
  tm local{};
  if (_localtime64_s(&local, &t) != 0) return {};
  // The C runtime has no offset field: reading the local calendar time back as if it were
  // UTC gives the offset, daylight saving included.
  tm copy = local;
  const __time64_t as_utc = _mkgmtime64(&copy);
  const int offset = as_utc == -1 ? 0 : static_cast<int>(as_utc - t);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     offset};
}

}  // namespace lorvane
