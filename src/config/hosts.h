// The host names and the company name built into the client. A company sets its own when
// configuring the build (CMake cache variables LORVANE_PUBLIC_SERVER_HOST,
// LORVANE_VPN_SERVER_HOST, LORVANE_VPN_SERVICE_DOMAIN, LORVANE_GATEWAY_HOST and
// LORVANE_COMPANY_NAME); the default host names lie under reserved domains.
#pragma once

#include <string_view>

namespace lorvane {

extern const std::string_view PublicServerHost;  // diagnostic server reachable from the internet
extern const std::string_view VPNServerHost;     // diagnostic server reachable only inside the VPN
extern const std::string_view VPNServiceDomain;  // part of a name that marks it as inside the VPN
extern const std::string_view GatewayHost;       // the RD Gateway, shown in the banner
extern const std::string_view CompanyName;       // whose administrators the advice names

}  // namespace lorvane
