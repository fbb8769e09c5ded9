#include "platform/ping_dialect.h"

#include "platform/process.h"

namespace lorvane {

PingDialect SystemPingDialect() { return PingDialect::Posix; }

// Where ping lives differs between systems (/bin, /usr/bin, /sbin); PATH decides.
std::string SystemPingPath() { return FindOnSearchPath("ping"); }

}  // namespace lorvane
