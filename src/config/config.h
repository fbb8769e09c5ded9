// The run's settings: built-in values, config.json, command-line options, presets and the
// choice of server and connection mode. LoadConfig builds one Config per process; it is
// read-only afterwards and may then be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "metrics/duration.h"

namespace lorvane {

struct PresetConfig {
  std::string Server;
  int64_t TCPPort = 0;
  int64_t UDPPort = 0;

  bool operator==(const PresetConfig&) const = default;
};

struct Config {
  std::string Server;
  std::string ConnectionMode;  // "rdgate", "ovpn", or the name of the chosen preset as typed
  int64_t TCPPort = 0;
  int64_t UDPPort = 0;
  int64_t PacketCount = 0;
  int64_t PacketRate = 0;  // packets per second
  int64_t TimeoutMS = 0;   // per packet, milliseconds
  bool SkipICMP = false;
  bool JSONOutput = false;
  std::map<std::string, PresetConfig> Presets;

  // TimeoutMS as a Duration.
  Duration PacketTimeout() const { return Duration(TimeoutMS * 1'000'000); }

  bool operator==(const Config&) const = default;
};

}  // namespace lorvane
