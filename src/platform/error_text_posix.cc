#include "platform/error_text.h"

namespace lorvane {

std::string ErrorText(const std::error_code& ec) { return ec.message(); }

}  // namespace lorvane
