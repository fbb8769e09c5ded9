// Reading a whole file, with paths that may hold any Unicode on Windows. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lorvane {

// The file's bytes, or nothing when it can't be opened or read to its end (missing, access
// denied, a directory).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace lorvane
