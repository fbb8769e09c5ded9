#include "echo/echo_options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace lorvane {

namespace {

std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

std::string wants(const std::string& name, const std::string& what, const std::string& got) {
  return "--" + name + " wants " + what + ", got '" + got + "' (see --help)";
}

constexpr int64_t Big = std::numeric_limits<int32_t>::max();

// Applies one option with its value; an empty result means success.
std::optional<std::string> apply(EchoSettings& s, const std::string& name,
                                 const std::string& value) {
  if (name == "listen") {
    s.ListenAddresses.push_back(value);
    return std::nullopt;
  }
  struct Number {
    const char* name;
    int64_t min;
    int64_t max;
    const char* what;
  };
  static constexpr Number numbers[] = {
      {"tcp-port", 1, 65535, "a port number from 1 to 65535"},
      {"udp-port", 1, 65535, "a port number from 1 to 65535"},
      {"max-connections", 1, Big, "a positive number"},
      {"max-connections-per-address", 1, Big, "a positive number"},
      {"idle-timeout", 1, 86400, "seconds from 1 to 86400"},
      {"max-connection-time", 1, 86400 * 7, "seconds from 1 to 604800"},
      {"udp-rate-per-address", 1, Big, "packets per second, a positive number"},
      {"udp-burst-per-address", 1, Big, "a positive number of packets"},
      {"udp-rate", 1, Big, "packets per second, a positive number"},
      {"udp-burst", 1, Big, "a positive number of packets"},
      {"udp-max-addresses", 1, Big, "a positive number"},
  };
  for (const Number& n : numbers) {
    if (name != n.name) continue;
    const std::optional<int64_t> v = parseInteger(value, n.min, n.max);
    if (!v) return wants(name, n.what, value);
    const auto seconds = std::chrono::seconds(*v);
    if (name == "tcp-port") s.TCPPort = static_cast<uint16_t>(*v);
    if (name == "udp-port") s.UDPPort = static_cast<uint16_t>(*v);
    if (name == "max-connections") s.MaxConnections = *v;
    if (name == "max-connections-per-address") s.MaxConnectionsPerAddress = *v;
    if (name == "idle-timeout") s.IdleTimeout = seconds;
    if (name == "max-connection-time") s.MaxConnectionTime = seconds;
    if (name == "udp-rate-per-address") s.UDPLimits.RatePerAddress = static_cast<double>(*v);
    if (name == "udp-burst-per-address") s.UDPLimits.BurstPerAddress = static_cast<double>(*v);
    if (name == "udp-rate") s.UDPLimits.Rate = static_cast<double>(*v);
    if (name == "udp-burst") s.UDPLimits.Burst = static_cast<double>(*v);
    if (name == "udp-max-addresses") s.UDPLimits.MaxAddresses = static_cast<size_t>(*v);
    return std::nullopt;
  }
  return "unknown option --" + name + " (see --help)";
}

}  // namespace

std::expected<EchoCommand, std::string> ParseEchoOptions(std::span<const std::string> args) {
  EchoCommand command;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      command.Help = true;
      continue;
    }
    if (!arg.starts_with("--") || arg.size() == 2) {
      return std::unexpected("unexpected argument '" + arg + "' (see --help)");
    }
    std::string name = arg.substr(2);
    std::string value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return std::unexpected("--" + name + " needs a value (see --help)");
    }
    if (name == "log-file") {
      if (value.empty()) return std::unexpected(wants(name, "a file path", value));
      command.LogFile = value;
      continue;
    }
    if (auto error = apply(command.Settings, name, value)) return std::unexpected(*error);
  }
  return command;
}

std::string EchoUsage() {
  const EchoSettings d;
  auto n = [](auto v) { return std::to_string(static_cast<int64_t>(v)); };
  auto sec = [](Duration v) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(v).count());
  };
  return "Usage: lorvane-echo [options]\n"
         "Echo server for lorvane-diag: echoes TCP streams and answers UDP probe packets.\n"
         "\n"
         "  --listen=ADDR                   address to listen on, repeatable (default: every\n"
         "                                  IPv4 and IPv6 address, 0.0.0.0 and ::)\n"
         "  --tcp-port=PORT                 TCP echo port (default " + n(d.TCPPort) + ")\n"
         "  --udp-port=PORT                 UDP echo port (default " + n(d.UDPPort) + ")\n"
         "  --max-connections=N             TCP connections at once (default " +
         n(d.MaxConnections) + ")\n"
         "  --max-connections-per-address=N TCP connections at once from one address\n"
         "                                  (default " + n(d.MaxConnectionsPerAddress) +
         "; offices share one NAT address)\n"
         "  --idle-timeout=SECONDS          close a connection with no traffic (default " +
         sec(d.IdleTimeout) + ")\n"
         "  --max-connection-time=SECONDS   close any connection after (default " +
         sec(d.MaxConnectionTime) + ")\n"
         "  --udp-rate-per-address=N        UDP answers per second to one address (default " +
         n(d.UDPLimits.RatePerAddress) + ")\n"
         "  --udp-burst-per-address=N       answers above that rate after a pause (default " +
         n(d.UDPLimits.BurstPerAddress) + ")\n"
         "  --udp-rate=N                    UDP answers per second in total (default " +
         n(d.UDPLimits.Rate) + ")\n"
         "  --udp-burst=N                   answers above that rate after a pause (default " +
         n(d.UDPLimits.Burst) + ")\n"
         "  --udp-max-addresses=N           source addresses whose rate is tracked (default " +
         n(d.UDPLimits.MaxAddresses) + ")\n"
         "  --log-file=PATH                 also append the start line and the counters\n"
         "                                  to this file (for the Task Scheduler)\n"
         "  -h, --help                      show this help\n"
         "\n"
         "UDP datagrams are answered only when they are probe packets (64 to 1500 bytes,\n"
         "starting with \"LVNE\") from a source port of 1024 or above. Stop with Ctrl+C\n"
         "(SIGINT) or SIGTERM, on Windows also Ctrl+Break, closing the console, logoff or\n"
         "shutdown; the counters are printed on exit.\n";
}

}  // namespace lorvane
