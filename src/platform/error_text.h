// Error messages as UTF-8 text for the console. On Windows the system's messages come in the
// user's language through the UTF-16 API, never in the ANSI code page. Thread-safe.
#pragma once

#include <string>
#include <system_error>

namespace lorvane {

std::string ErrorMessage(const std::error_code& ec);

// Whether `ec` is Windows' way of saying that a connection was reset before its connect had
// completed ("the network name is no longer available", ERROR_NETNAME_DELETED): a server that
// accepts and resets at once can overtake the completion. Always false on POSIX, where such
// a reset shows as "connection reset" on the first read or write.
bool IsResetBeforeConnectCompleted(const std::error_code& ec);

}  // namespace lorvane
