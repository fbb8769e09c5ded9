#include "platform/ping_dialect.h"

namespace lorvane {

PingDialect SystemPingDialect() { return PingDialect::Windows; }

}  // namespace lorvane
