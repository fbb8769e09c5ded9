#include "platform/ping_dialect.h"

namespace lorvane {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string WindowsPingPath(std::string_view systemFolder) {
  const bool drive = systemFolder.size() >= 3 && isLetter(systemFolder[0]) &&
                     systemFolder[1] == ':' && isSeparator(systemFolder[2]);
  const bool share = systemFolder.size() >= 3 && systemFolder[0] == '\\' && systemFolder[1] == '\\';
  if (!drive && !share) return "";
  std::string path(systemFolder);
  if (!isSeparator(path.back())) path += '\\';
  return path + "ping.exe";
}

}  // namespace lorvane
