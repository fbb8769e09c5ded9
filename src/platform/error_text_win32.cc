#include "platform/error_text.h"

#include <windows.h>

#include <string_view>

#include "platform/text_win32.h"

namespace lorvane {

namespace {

// A Windows error number: Asio's own system category carries the same numbers as the
// standard one.
bool isSystemError(const std::error_code& ec) {
  return ec.category() == std::system_category() ||
         std::string_view(ec.category().name()) == "asio.system";
}

}  // namespace

std::string ErrorMessage(const std::error_code& ec) {
  if (!isSystemError(ec)) return ec.message();
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(ec.value()), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  if (n == 0 || buf == nullptr) return ec.message();
  std::wstring_view text(buf, n);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::string out = Utf16ToUtf8(text);
  LocalFree(buf);
  return out.empty() ? ec.message() : out;
}

bool IsResetBeforeConnectCompleted(const std::error_code& ec) {
  return isSystemError(ec) && ec.value() == ERROR_NETNAME_DELETED;
}

}  // namespace lorvane
