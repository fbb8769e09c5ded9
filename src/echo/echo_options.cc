#include "echo/echo_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "cli/gnu_options.h"

namespace lorvane {

namespace {

std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

constexpr int64_t Big = std::numeric_limits<int32_t>::max();

// The options with a whole number for a value: its range, the words for a bad value, and
// where it goes.
struct NumberOption {
  std::string_view Name;
  int64_t Min;
  int64_t Max;
  const char* Wants;
  void (*Set)(EchoSettings&, int64_t);
};

constexpr NumberOption Numbers[] = {
    {"tcp-port", 1, 65535, "a port number from 1 to 65535",
     [](EchoSettings& s, int64_t v) { s.TCPPort = static_cast<uint16_t>(v); }},
    {"udp-port", 1, 65535, "a port number from 1 to 65535",
     [](EchoSettings& s, int64_t v) { s.UDPPort = static_cast<uint16_t>(v); }},
    {"max-connections", 1, Big, "a positive number",
     [](EchoSettings& s, int64_t v) { s.MaxConnections = v; }},
    {"max-connections-per-address", 1, Big, "a positive number",
     [](EchoSettings& s, int64_t v) { s.MaxConnectionsPerAddress = v; }},
    {"max-connections-per-network", 1, Big, "a positive number",
     [](EchoSettings& s, int64_t v) { s.MaxConnectionsPerNetwork = v; }},
    {"idle-timeout", 1, 86400, "seconds from 1 to 86400",
     [](EchoSettings& s, int64_t v) { s.IdleTimeout = std::chrono::seconds(v); }},
    {"write-timeout", 1, 86400, "seconds from 1 to 86400",
     [](EchoSettings& s, int64_t v) { s.WriteTimeout = std::chrono::seconds(v); }},
    {"max-connection-time", 1, 86400 * 7, "seconds from 1 to 604800",
     [](EchoSettings& s, int64_t v) { s.MaxConnectionTime = std::chrono::seconds(v); }},
    {"tcp-buffer", 1024, 16 << 20, "bytes from 1024 to 16777216",
     [](EchoSettings& s, int64_t v) { s.TCPSocketBuffer = v; }},
    // Rates are given in kbit/s and kept in bytes per second.
    {"udp-kbit-per-address", 1, Big, "kbit per second, a positive number",
     [](EchoSettings& s, int64_t v) { s.UDPLimits.RatePerAddress = static_cast<double>(v) * 125; }},
    {"udp-burst-per-address", MaxProbeDatagramSize, Big, "bytes, 1500 or more",
     [](EchoSettings& s, int64_t v) { s.UDPLimits.BurstPerAddress = static_cast<double>(v); }},
    {"udp-kbit", 1, Big, "kbit per second, a positive number",
     [](EchoSettings& s, int64_t v) { s.UDPLimits.Rate = static_cast<double>(v) * 125; }},
    {"udp-burst", 2 * MaxProbeDatagramSize, Big, "bytes, 3000 or more",
     [](EchoSettings& s, int64_t v) { s.UDPLimits.Burst = static_cast<double>(v); }},
    {"udp-max-addresses", 1, Big, "a positive number",
     [](EchoSettings& s, int64_t v) { s.UDPLimits.MaxAddresses = static_cast<size_t>(v); }},
};

std::string describe(const OptionError& e) {
  switch (e.What) {
    case OptionError::Kind::UnexpectedArgument:
      return "unexpected argument '" + e.Argument + "' (see --help)";
    case OptionError::Kind::MissingValue:
      return "--" + e.Name + " needs a value (see --help)";
    case OptionError::Kind::UnknownOption:
      return "unknown option --" + e.Name + " (see --help)";
    case OptionError::Kind::BadValue:
      break;
  }
  if (e.Name == "log-file") return "--log-file wants a file path, got '' (see --help)";
  const auto n = std::ranges::find(Numbers, e.Name, &NumberOption::Name);
  return "--" + e.Name + " wants " + n->Wants + ", got '" + e.Value + "' (see --help)";
}

}  // namespace

std::expected<EchoCommand, std::string> ParseEchoOptions(std::span<const std::string> args) {
  EchoCommand command;
  std::vector<GnuOption> options{{"listen",
                                  [&](const std::string& v) {
                                    command.Settings.ListenAddresses.push_back(v);
                                    return true;
                                  }},
                                 {"log-file", [&](const std::string& v) {
                                    command.LogFile = v;
                                    return !v.empty();
                                  }}};
  for (const NumberOption& n : Numbers) {
    options.push_back({n.Name, [&command, &n](const std::string& v) {
                         const std::optional<int64_t> value = parseInteger(v, n.Min, n.Max);
                         if (value) n.Set(command.Settings, *value);
                         return value.has_value();
                       }});
  }
  const auto help = ParseGnuOptions(args, options);
  if (!help) return std::unexpected(describe(help.error()));
  command.Help = *help;
  return command;
}

std::string EchoUsage() {
  const EchoSettings d;
  auto n = [](auto v) { return std::to_string(static_cast<int64_t>(v)); };
  auto sec = [](Duration v) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(v).count());
  };
  auto kbit = [](double bytes_per_second) {
    return std::to_string(std::llround(bytes_per_second * 8 / 1000));
  };
  return "Usage: lorvane-echo [options]\n"
         "Echo server for lorvane-diag: echoes TCP streams and answers UDP probe packets.\n"
         "\n"
         "  --listen=ADDR                   address to listen on, repeatable (default: every\n"
         "                                  IPv4 and IPv6 address, 0.0.0.0 and ::)\n"
         "  --tcp-port=PORT                 TCP echo port (default " + n(d.TCPPort) + ")\n"
         "  --udp-port=PORT                 UDP echo port (default " + n(d.UDPPort) + ")\n"
         "\n"
         "TCP limits:\n"
         "  --max-connections=N             connections at once (default " +
         n(d.MaxConnections) + "); when full, the\n"
         "                                  network holding most gives up its oldest one to a\n"
         "                                  newcomer from a network holding fewer\n"
         "  --max-connections-per-address=N from one address or IPv6 /64 (default " +
         n(d.MaxConnectionsPerAddress) + ")\n"
         "  --max-connections-per-network=N from one IPv4 /24 or IPv6 /48 (default " +
         n(d.MaxConnectionsPerNetwork) + ")\n"
         "  --idle-timeout=SECONDS          close a connection whose client sends nothing\n"
         "                                  (default " + sec(d.IdleTimeout) + ")\n"
         "  --write-timeout=SECONDS         close a connection whose client doesn't take its\n"
         "                                  echo (default " + sec(d.WriteTimeout) + ")\n"
         "  --max-connection-time=SECONDS   close any connection after (default " +
         sec(d.MaxConnectionTime) + ")\n"
         "  --tcp-buffer=BYTES              kernel send and receive buffer of a connection\n"
         "                                  (default " + n(d.TCPSocketBuffer) + ")\n"
         "\n"
         "UDP limits, in bytes of answers:\n"
         "  --udp-kbit-per-address=N        kbit/s of answers to one address or IPv6 /64\n"
         "                                  (default " + kbit(d.UDPLimits.RatePerAddress) +
         ")\n"
         "  --udp-burst-per-address=BYTES   answered above that rate after a pause (default " +
         n(d.UDPLimits.BurstPerAddress) + ")\n"
         "  --udp-kbit=N                    kbit/s of answers in total (default " +
         kbit(d.UDPLimits.Rate) + "); when short,\n"
         "                                  sources within their fair share come first\n"
         "  --udp-burst=BYTES               answered above that rate after a pause (default " +
         n(d.UDPLimits.Burst) + ")\n"
         "  --udp-max-addresses=N           source addresses whose rate is tracked (default " +
         n(d.UDPLimits.MaxAddresses) + ")\n"
         "  --log-file=PATH                 also append the start line and the counters\n"
         "                                  to this file (for the Task Scheduler)\n"
         "\n"
         "  -h, --help                      show this help\n"
         "\n"
         "UDP datagrams are answered only when they are probe packets (64 to 1500 bytes,\n"
         "starting with \"LVNE\") from a source port of 1024 or above. Stop with Ctrl+C\n"
         "(SIGINT) or SIGTERM, on Windows also Ctrl+Break, closing the console, logoff or\n"
         "shutdown; the counters are printed on exit.\n";
}

}  // namespace lorvane
