#include "config/hosts.h"

namespace lorvane {

const std::string_view PublicServerHost = LORVANE_PUBLIC_SERVER_HOST;
const std::string_view VPNServerHost = LORVANE_VPN_SERVER_HOST;
const std::string_view VPNServiceDomain = LORVANE_VPN_SERVICE_DOMAIN;
const std::string_view GatewayHost = LORVANE_GATEWAY_HOST;
const std::string_view CompanyName = LORVANE_COMPANY_NAME;

}  // namespace lorvane
