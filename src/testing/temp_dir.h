// Temporary directories for tests: each TempDir is a fresh empty folder under the system's
// temporary folder, removed with what it holds when the TempDir goes. For one thread.
#pragma once

#include <filesystem>

namespace lorvane {

struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace lorvane
