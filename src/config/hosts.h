// The host names built into the client. A company sets its own when configuring the build
// (CMake cache variables LORVANE_PUBLIC_SERVER_HOST, LORVANE_VPN_SERVER_HOST,
// LORVANE_VPN_SERVICE_DOMAIN and LORVANE_GATEWAY_HOST); the defaults lie under reserved domains.
#pragma once

#include <string_view>

namespace lorvane {

extern const std::string_view PublicServerHost;  // diagnostic server reachable from the internet
extern const std::string_view VPNServerHost;     // diagnostic server reachable only inside the VPN
extern const std::string_view VPNServiceDomain;  // part of a name that marks it as inside the VPN
extern const std::string_view GatewayHost;       // the RD Gateway, shown in the banner

}  // namespace lorvane
