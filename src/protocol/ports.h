// The ports lorvane-echo listens on and lorvane-diag probes unless told otherwise: both
// ends of the probe protocol read them here. Constants only.
#pragma once

#include <cstdint>

namespace lorvane {

inline constexpr uint16_t DefaultTCPPort = 38080;  // TCP echo stream
inline constexpr uint16_t DefaultUDPPort = 38081;  // UDP probe packets

}  // namespace lorvane
