// The run's settings: built-in values, config.json, command-line options, presets and the
// choice of server and connection mode. LoadConfig builds one Config per process; it is
// read-only afterwards and may then be read from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "platform/duration.h"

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
  bool Detail = false;  // "detail": the one-way figures and the RD Gateway check as well
  std::string Gateway;  // "gateway": the RD Gateway host that the detail section connects to
  std::map<std::string, PresetConfig> Presets;

  // TimeoutMS as a Duration, saturating at Duration's limit for huge values.
  Duration PacketTimeout() const { return SaturatingMilliseconds(TimeoutMS); }

  bool operator==(const Config&) const = default;
};

// The built-in values and the three built-in presets ("lorvane", "rdgate", "ovpn").
Config DefaultConfig();

// The run's settings from the built-in values, config.json (beside the executable, else in
// the working directory), the command line `args` (the program's path first) and, when
// neither a preset nor a server is named, VPN detection. The errors returned, as the text to
// show, are a config.json that is not a regular file of at most 1 MiB (before the options
// are read) and an unknown preset. An option error or the help request writes to
// standard error and ends the process (status 2, or 0 for help).
std::expected<Config, std::string> LoadConfig(const std::vector<std::string>& args);

}  // namespace lorvane
