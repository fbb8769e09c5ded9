#include "testing/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/hosts.h"
#include "platform/build_target.h"

namespace lorvane::test_support {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string lineAt(const std::string& text, size_t offset) {
  const size_t begin = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t from = begin == std::string::npos || offset == 0 ? 0 : begin + 1;
  const size_t end = text.find('\n', offset);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out(text);
  replaceAll(out, "\033", "\\e");
  replaceAll(out, "\r", "\\r");
  return out;
}

std::string WithoutBuildNames(std::string_view text) {
  std::string out(text);
  replaceAll(out, PublicServerHost, "{PublicServerHost}");
  replaceAll(out, GatewayHost, "{GatewayHost}");
  replaceAll(out, CompanyName, "{CompanyName}");
  replaceAll(out, std::string(BuildOSName()) + "/" + std::string(BuildArchName()), "{platform}");
  return out;
}

std::string CompareWithGolden(const std::string& path, const std::string& actual) {
  const std::string file = std::string(LORVANE_SOURCE_DIR) + "/src/" + path;
  if (const char* update = std::getenv("LORVANE_UPDATE_GOLDEN"); update && *update) {
    std::ofstream(file, std::ios::binary) << actual;
    return "";
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string expected = buffer.str();
  if (expected == actual) return "";
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t line = 1;
  for (size_t i = 0; i < at; ++i) line += expected[i] == '\n';
  return path + " differs at byte " + std::to_string(at) + ", line " + std::to_string(line) +
         "\n  expected: " + lineAt(expected, at) + "\n  actual:   " + lineAt(actual, at) +
         "\n--- actual output ---\n" + actual;
}

}  // namespace lorvane::test_support
