// AllocationCount: how many times the global operator new has run in this process. The test
// program replaces operator new to count; the count lets a test show that some work does
// not allocate as its input grows. Thread-safe.
#pragma once

#include <cstdint>

namespace lorvane {

int64_t AllocationCount();

}  // namespace lorvane
