// Error messages as UTF-8 text for the console. On Windows the system's messages come in the
// user's language through the UTF-16 API, never in the ANSI code page. Thread-safe.
#pragma once

#include <string>
#include <system_error>

namespace lorvane {

std::string ErrorMessage(const std::error_code& ec);

}  // namespace lorvane
