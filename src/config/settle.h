// Settling the run's settings once the command line has been read: the choice of server and
// connection mode, the option values, a chosen preset's ports and the clamps. Pure apart from
// the VPN check it is given; thread-safe.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/options.h"

namespace lorvane {

// "ovpn" for a name that contains "local" or VPNServiceDomain (case-sensitive), else "rdgate".
std::string InferConnectionMode(std::string_view server);

// The record after the options: a named preset decides the server (the mode is its name),
// else a named server (the mode inferred from it), else `vpn_connected` chooses the VPN or
// the public server; an explicit server then replaces a preset's. A chosen preset's own
// positive ports apply where tcp-port and udp-port were not given. Non-positive counts,
// rates and timeouts become 100, 10 and 1000. The error is the unknown-preset message.
// `vpn_connected` is called only when neither a preset nor a server is named.
std::expected<Config, std::string> SettleConfig(Config record, const OptionValues& options,
                                                const std::function<bool()>& vpn_connected);

}  // namespace lorvane
