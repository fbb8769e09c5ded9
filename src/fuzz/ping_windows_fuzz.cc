// The reader of Windows ping's output, in any language and code page, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/ping_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lorvane::fuzz::CheckPingReading(lorvane::PingDialect::Windows,
                                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
