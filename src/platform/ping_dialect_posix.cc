#include "platform/ping_dialect.h"

namespace lorvane {

PingDialect SystemPingDialect() { return PingDialect::Posix; }

}  // namespace lorvane
