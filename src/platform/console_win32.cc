#include "platform/console.h"

#include <windows.h>

#include <string>

#include "platform/text_win32.h"

namespace lorvane {

namespace {

void writeAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = Utf8ToUtf16(text);
    const wchar_t* p = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(h, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
      p += written;
      left -= written;
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace

void WriteStdout(std::string_view utf8) { writeAll(STD_OUTPUT_HANDLE, utf8); }
void WriteStderr(std::string_view utf8) { writeAll(STD_ERROR_HANDLE, utf8); }

bool StdoutIsCharDevice() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  return GetFileType(h) == FILE_TYPE_CHAR;
}

}  // namespace lorvane
