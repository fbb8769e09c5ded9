#include "platform/file.h"

#include <windows.h>

namespace lorvane {

namespace {

// Closes the handle when it goes.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::expected<std::optional<std::string>, FileProblem> ReadRegularFile(
    const std::filesystem::path& path, uint64_t maxBytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::unexpected(FileProblem::NotRegular);
  // Without backup semantics a directory does not open, as it should not.
  Handle file{CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  // Pipes and character devices (a console, NUL) are not files on a disk.
  if (GetFileType(file.h) != FILE_TYPE_DISK) return std::unexpected(FileProblem::NotRegular);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.h, &size)) return std::nullopt;
  if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    return std::unexpected(FileProblem::TooLarge);
  }

  std::string content;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buf, sizeof buf, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    content.append(buf, n);
    // A file that grows while it is read is refused like one that was large already.
    if (content.size() > maxBytes) return std::unexpected(FileProblem::TooLarge);
  }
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
