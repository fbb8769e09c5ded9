#include "platform/local_time.h"

#include <ctime>

namespace lorvane {

LocalTime LocalTimeAt(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(local.tm_gmtoff)};
}

}  // namespace lorvane
