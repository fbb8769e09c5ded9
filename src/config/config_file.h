// config.json: where it is looked for, reading the first one found, and merging its content
// onto a Config. The file is never written. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace lorvane {

// "config.json" beside the executable, when its path is known, then "config.json" in the
// working directory.
std::vector<std::filesystem::path> ConfigCandidates(
    const std::optional<std::filesystem::path>& executable);

// config.json is read only when it is a regular file of at most this many bytes.
inline constexpr uint64_t MaxConfigFileBytes = 1 << 20;

// The content of the first candidate that can be read whole; later candidates are not tried,
// whatever that content is. Nothing when none is there or can be read. A candidate that is
// there but is not a regular file (a directory, a pipe, a device) or holds more than
// MaxConfigFileBytes is an error, as the message to show, which names the file.
std::expected<std::optional<std::string>, std::string> ReadFirstConfigFile(
    const std::vector<std::filesystem::path>& candidates);

// Applies config.json content to `config`. Content that is not one valid JSON value changes
// nothing; members apply in document order, their names matched to the keys regardless of
// ASCII letter case; a member of the wrong type or null leaves its field, except that a null
// "presets" removes every preset. A leading byte-order mark is skipped: UTF-8, or UTF-16 (little
// or big endian), whose text is read as UTF-8.
void MergeConfigJSON(Config& config, std::string_view content);

}  // namespace lorvane
