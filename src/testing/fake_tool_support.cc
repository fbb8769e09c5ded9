#include <fstream>

#include "testing/fake_tool.h"

namespace lorvane {

namespace {

// Made absolute while the current directory is still the one the tests started in; under
// Wine this also gives the Unix paths of the build their drive letter.
const std::filesystem::path kFakeTool = std::filesystem::absolute(LORVANE_FAKE_TOOL);
const std::filesystem::path kSourceDir = std::filesystem::absolute(LORVANE_SOURCE_DIR);

}  // namespace

const std::filesystem::path& FakeToolPath() { return kFakeTool; }

std::filesystem::path SourcePath(const std::string& relative) {
  return (kSourceDir / relative).lexically_normal();
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string text;
  std::ifstream in(path, std::ios::binary);
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<size_t>(in.gcount()));
  return text;
}

std::filesystem::path InstallFakeTool(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::path target = dir / name;
  target += kFakeTool.extension();
  std::filesystem::copy_file(kFakeTool, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : saved(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(saved, ignored);
}

}  // namespace lorvane
