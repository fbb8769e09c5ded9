// Test support for code that starts programs: the stand-in utility built with the tests
// (see fake_tool.cc), copies of it under other names (into a TempDir, say) and a change of
// the current directory for the length of a test. For the tests' own thread only.
#pragma once

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace lorvane {

// Absolute path of the stand-in utility; valid whatever the current directory is.
const std::filesystem::path& FakeToolPath();

// Absolute path of a file in the source tree (fixtures), fixed before any test runs.
std::filesystem::path SourcePath(const std::string& relative);

// The bytes of a file, or "" when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Copies the stand-in into `dir` as `name` plus the system's program suffix (".exe" on
// Windows), and returns the copy's path.
std::filesystem::path InstallFakeTool(const std::filesystem::path& dir, const std::string& name);

// Makes `dir` the current directory until the end of the scope.
struct ScopedCurrentDir {
  std::filesystem::path saved;
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
};

}  // namespace lorvane
