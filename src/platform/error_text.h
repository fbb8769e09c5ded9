// ErrorText: the readable UTF-8 message of an error code, for the texts the user sees.
// On Windows the system's messages are fetched as UTF-16 and converted, so that a localised
// message does not arrive in the ANSI code page. Thread-safe.
#pragma once

#include <string>
#include <system_error>

namespace lorvane {

std::string ErrorText(const std::error_code& ec);

}  // namespace lorvane
