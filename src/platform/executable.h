// Facts about the running program that the operating system keeps: the path of its
// executable and its command-line arguments as UTF-8. Both are safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lorvane {

// The executable's path as the operating system records it (never argv[0]); nothing when it
// can't be obtained.
std::optional<std::filesystem::path> ExecutablePath();

// The command line as UTF-8 strings, the program's path as invoked first. On Windows it is
// taken from the process's UTF-16 command line, so that non-ASCII arguments survive whatever
// the code page; elsewhere argv is taken as it is.
std::vector<std::string> CommandLineArgsUtf8(int argc, char** argv);

}  // namespace lorvane
