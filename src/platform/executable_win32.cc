#include "platform/executable.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/text_win32.h"

namespace lorvane {

std::optional<std::filesystem::path> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A full buffer means the path may have been cut short: try again with more room.
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> CommandLineArgsUtf8(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 0; i < count; ++i) args.push_back(Utf16ToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace lorvane
