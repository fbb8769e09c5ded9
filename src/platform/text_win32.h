// Conversions between UTF-16, the Windows API's text, and UTF-8, the program's. Windows only;
// thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

std::string Utf16ToUtf8(std::wstring_view wide);
std::wstring Utf8ToUtf16(std::string_view utf8);

}  // namespace lorvane
