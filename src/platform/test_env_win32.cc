#include <windows.h>

#include "platform/test_env.h"
#include "platform/text_win32.h"

namespace lorvane {

namespace {

}  // namespace

// The Win32 environment, which child processes inherit (the C runtime keeps a copy of its own).
std::optional<std::string> GetEnvVar(const std::string& name) {
  const std::wstring wname = Utf8ToUtf16(name);
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(written < n ? written : 0);
  return Utf16ToUtf8(value);
}

void SetEnvVar(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(Utf8ToUtf16(name).c_str(), value ? Utf8ToUtf16(*value).c_str() : nullptr);
}

}  // namespace lorvane
