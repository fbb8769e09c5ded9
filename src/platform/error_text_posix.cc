#include "platform/error_text.h"

namespace lorvane {

std::string ErrorMessage(const std::error_code& ec) { return ec.message(); }

bool IsResetBeforeConnectCompleted(const std::error_code&) { return false; }

}  // namespace lorvane
