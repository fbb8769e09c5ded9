// Reading a whole file and appending to one, with paths that may hold any Unicode on Windows. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

// The file's bytes, or nothing when it can't be opened or read to its end (missing, access
// denied, a directory).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Appends `text` to the file, creating it when missing; the file stays open only for this
// call, so that it can be read, rotated or deleted while a server runs. Each call writes
// at the end even when other processes append too. False when the file can't be opened or
// written.
bool AppendToFile(const std::filesystem::path& path, std::string_view text);

}  // namespace lorvane
