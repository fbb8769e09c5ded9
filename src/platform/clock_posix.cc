#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace lorvane {

int64_t UnixNanosNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepFor(Duration d) {
  if (d <= Duration::zero()) return;
  timespec left{static_cast<time_t>(d.count() / 1'000'000'000),
                static_cast<long>(d.count() % 1'000'000'000)};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace lorvane
