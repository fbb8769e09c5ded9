#include "platform/file.h"

#include <windows.h>

namespace lorvane {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  // Without backup semantics a directory does not open, as it should not.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      CloseHandle(h);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buf, n);
  }
  CloseHandle(h);
  return content;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view text) {
  // Append-only access: every write goes to the current end of the file.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      break;
    }
    text.remove_prefix(written);
  }
  return CloseHandle(h) && text.empty();
}

}  // namespace lorvane
