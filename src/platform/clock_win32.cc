#include "platform/clock.h"

#include <windows.h>

#include <thread>

namespace lorvane {

namespace {

// FILETIME counts 100 ns intervals since 1601-01-01; this many of them lie before 1970.
constexpr int64_t kEpochDifference100ns = 116'444'736'000'000'000;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// One timer per thread: high-resolution where the system has it (Windows 10 1803 on),
// an ordinary waitable timer elsewhere. Closed when the thread ends.
struct ThreadTimer {
  HANDLE handle = nullptr;
  ThreadTimer() {
    handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (handle == nullptr) handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~ThreadTimer() {
    if (handle != nullptr) CloseHandle(handle);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;
};

using GetTimeFunction = void(WINAPI*)(LPFILETIME);

// The precise clock where the system has it (Windows 8 on), else the ordinary one, which
// moves in steps of the timer tick on Windows 7.
GetTimeFunction systemTimeFunction() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC precise = kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
  if (precise == nullptr) return GetSystemTimeAsFileTime;
  return reinterpret_cast<GetTimeFunction>(reinterpret_cast<void*>(precise));
}

}  // namespace

int64_t UnixNanosNow() {
  static const GetTimeFunction getTime = systemTimeFunction();
  FILETIME ft;
  getTime(&ft);
  const int64_t ticks =
      (static_cast<int64_t>(ft.dwHighDateTime) << 32) | static_cast<int64_t>(ft.dwLowDateTime);
  return (ticks - kEpochDifference100ns) * 100;
}

void SleepFor(Duration d) {
  if (d <= Duration::zero()) return;
  thread_local ThreadTimer timer;
  if (timer.handle != nullptr) {
    LARGE_INTEGER due;
    // Negative: relative time in 100 ns units, rounded up so that we never wake early.
    due.QuadPart = -(d.count() / 100 + (d.count() % 100 != 0 ? 1 : 0));
    if (SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer.handle, INFINITE) == WAIT_OBJECT_0) {
      return;
    }
  }
  std::this_thread::sleep_for(d);
}

void SleepOnTimerUntil(std::chrono::steady_clock::time_point due) {
  SleepFor(due - std::chrono::steady_clock::now());
}

// Windows timers have no slack to take away.
PreciseSleeps::PreciseSleeps() = default;
PreciseSleeps::~PreciseSleeps() = default;

}  // namespace lorvane
