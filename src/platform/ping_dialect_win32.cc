#include "platform/ping_dialect.h"

#include <windows.h>

#include "platform/text_win32.h"

namespace lorvane {

PingDialect SystemPingDialect() { return PingDialect::Windows; }

std::string SystemPingPath() {
  wchar_t folder[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "";
  return WindowsPingPath(Utf16ToUtf8(std::wstring_view(folder, n)));
}

}  // namespace lorvane
