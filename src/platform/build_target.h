// The operating system and processor architecture this program was built for, in lower
// case ("windows"/"linux", "amd64"/"arm64"/...), as the banner shows them.
#pragma once

#include <string_view>

namespace lorvane {

std::string_view BuildOSName();
std::string_view BuildArchName();

}  // namespace lorvane
