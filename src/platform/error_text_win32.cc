#include "platform/error_text.h"

#include <windows.h>

#include <asio/error.hpp>

namespace lorvane {

namespace {

// The system's message for a Windows or Winsock error code, in UTF-8; empty when the
// system has none.
std::string systemMessage(DWORD code) {
  wchar_t* wide = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&wide),
      0, nullptr);
  std::string text;
  if (length > 0 && wide != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes,
                          nullptr, nullptr);
    }
  }
  if (wide != nullptr) LocalFree(wide);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string ErrorText(const std::error_code& ec) {
  if (ec.category() == asio::system_category() || ec.category() == std::system_category()) {
    std::string text = systemMessage(static_cast<DWORD>(ec.value()));
    if (!text.empty()) return text;
  }
  return ec.message();
}

}  // namespace lorvane
