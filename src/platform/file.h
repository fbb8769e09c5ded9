// Reading a small regular file whole and appending to a file, with paths that may hold any
// Unicode on Windows. Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

// Why a file that is there was not read.
enum class FileProblem {
  NotRegular,  // a directory, a pipe, a device, or a link to one of them
  TooLarge,    // more bytes than allowed
};

// The bytes of the regular file at `path` when it holds at most `maxBytes`. Nothing when
// there is no file there or it can't be opened or read (missing, access denied). A problem
// when something is there that is not a regular file, or a regular file that is larger.
// The file's type is checked before it is opened, and the opening never waits, so a pipe or
// a device never blocks the caller; no more than maxBytes + 1 bytes are ever read.
std::expected<std::optional<std::string>, FileProblem> ReadRegularFile(
    const std::filesystem::path& path, uint64_t maxBytes);

// Appends `text` to the file, creating it when missing; the file stays open only for this
// call, so that it can be read, rotated or deleted while a server runs. Each call writes
// at the end even when other processes append too. False when the file can't be opened or
// written.
bool AppendToFile(const std::filesystem::path& path, std::string_view text);

}  // namespace lorvane
