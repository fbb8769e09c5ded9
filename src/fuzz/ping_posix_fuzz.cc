// The reader of the output of iputils, BusyBox and inetutils ping, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/ping_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lorvane::fuzz::CheckPingReading(lorvane::PingDialect::Posix,
                                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
