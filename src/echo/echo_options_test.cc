#include "echo/echo_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

std::expected<EchoCommand, std::string> parse(std::vector<std::string> args) {
  return ParseEchoOptions(args);
}

TEST(ParseEchoOptions, DefaultsListenEverywhereOnTheProbePorts) {
  const auto c = parse({});
  ASSERT_TRUE(c.has_value());
  EXPECT_FALSE(c->Help);
  EXPECT_TRUE(c->Settings.ListenAddresses.empty());
  EXPECT_EQ(c->Settings.TCPPort, 38080);
  EXPECT_EQ(c->Settings.UDPPort, 38081);
  EXPECT_EQ(c->Settings.MaxConnections, 4096);
  EXPECT_EQ(c->Settings.MaxConnectionsPerAddress, 64);
  EXPECT_EQ(c->Settings.MaxConnectionsPerNetwork, 256);
  EXPECT_EQ(c->Settings.IdleTimeout, std::chrono::seconds(10));
  EXPECT_EQ(c->Settings.WriteTimeout, std::chrono::seconds(5));
  EXPECT_EQ(c->Settings.MaxConnectionTime, std::chrono::seconds(120));
  EXPECT_EQ(c->Settings.TCPSocketBuffer, 4096);
  EXPECT_EQ(c->Settings.UDPLimits.RatePerAddress, 2.5e6 / 8);  // bytes per second
  EXPECT_EQ(c->Settings.UDPLimits.Rate, 25e6 / 8);
}

TEST(ParseEchoOptions, TakesValuesAfterAnEqualsSignOrAsTheNextArgument) {
  const auto c = parse({"--listen=127.0.0.1", "--listen", "::1", "--tcp-port", "1",
                        "--udp-port=65535", "--max-connections=10",
                        "--max-connections-per-address", "3", "--max-connections-per-network=4",
                        "--idle-timeout=5", "--write-timeout=2", "--max-connection-time=30",
                        "--tcp-buffer=8192", "--udp-kbit-per-address=8", "--udp-burst-per-address=1600",
                        "--udp-kbit=16", "--udp-burst=3200", "--udp-max-addresses=12"});
  ASSERT_TRUE(c.has_value()) << c.error();
  const EchoSettings& s = c->Settings;
  EXPECT_EQ(s.ListenAddresses, (std::vector<std::string>{"127.0.0.1", "::1"}));
  EXPECT_EQ(s.TCPPort, 1);
  EXPECT_EQ(s.UDPPort, 65535);
  EXPECT_EQ(s.MaxConnections, 10);
  EXPECT_EQ(s.MaxConnectionsPerAddress, 3);
  EXPECT_EQ(s.MaxConnectionsPerNetwork, 4);
  EXPECT_EQ(s.IdleTimeout, std::chrono::seconds(5));
  EXPECT_EQ(s.WriteTimeout, std::chrono::seconds(2));
  EXPECT_EQ(s.MaxConnectionTime, std::chrono::seconds(30));
  EXPECT_EQ(s.TCPSocketBuffer, 8192);
  EXPECT_EQ(s.UDPLimits.RatePerAddress, 1000);  // 8 kbit/s in bytes per second
  EXPECT_EQ(s.UDPLimits.BurstPerAddress, 1600);
  EXPECT_EQ(s.UDPLimits.Rate, 2000);
  EXPECT_EQ(s.UDPLimits.Burst, 3200);
  EXPECT_EQ(s.UDPLimits.MaxAddresses, 12u);
  EXPECT_TRUE(parse({"--help"})->Help);
  EXPECT_TRUE(parse({"--tcp-port=5", "-h"})->Help);
  EXPECT_EQ(parse({})->LogFile, "");
  EXPECT_EQ(parse({"--log-file=C:\\ProgramData\\Lorvane\\echo.log"})->LogFile,
            "C:\\ProgramData\\Lorvane\\echo.log");
  EXPECT_EQ(parse({"--log-file", "/var/log/лорвейн.log"})->LogFile, "/var/log/лорвейн.log");
}

TEST(ParseEchoOptions, NamesTheBadOptionAndWhatItWants) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{"--tcp-port=0"}, "--tcp-port wants a port number from 1 to 65535, got '0' (see --help)"},
      {{"--udp-port", "65536"},
       "--udp-port wants a port number from 1 to 65535, got '65536' (see --help)"},
      {{"--idle-timeout=1.5"}, "--idle-timeout wants seconds from 1 to 86400, got '1.5' (see --help)"},
      {{"--udp-kbit=-3"}, "--udp-kbit wants kbit per second, a positive number, got '-3' (see --help)"},
      {{"--udp-burst-per-address=1499"},
       "--udp-burst-per-address wants bytes, 1500 or more, got '1499' (see --help)"},
      {{"--tcp-buffer=100"}, "--tcp-buffer wants bytes from 1024 to 16777216, got '100' (see --help)"},
      {{"--udp-rate=5000"}, "unknown option --udp-rate (see --help)"},
      {{"--max-connections="}, "--max-connections wants a positive number, got '' (see --help)"},
      {{"--udp-port"}, "--udp-port needs a value (see --help)"},
      {{"--log-file="}, "--log-file wants a file path, got '' (see --help)"},
      {{"--port=1"}, "unknown option --port (see --help)"},
      {{"-tcp-port=1"}, "unexpected argument '-tcp-port=1' (see --help)"},
      {{"serve"}, "unexpected argument 'serve' (see --help)"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.args);
    ASSERT_FALSE(parsed.has_value()) << c.args[0];
    EXPECT_EQ(parsed.error(), c.want);
  }
}

TEST(EchoUsage, ListsEveryOptionWithItsDefault) {
  const std::string usage = EchoUsage();
  for (const char* part :
       {"--listen=ADDR", "--tcp-port=PORT", "(default 38080)", "(default 38081)",
        "--max-connections=N", "(default 4096)", "--max-connections-per-address=N",
        "(default 64)", "--max-connections-per-network=N", "(default 256)",
        "--idle-timeout=SECONDS", "(default 10)", "--write-timeout=SECONDS", "(default 5)",
        "--max-connection-time", "(default 120)", "--tcp-buffer=BYTES", "(default 4096)",
        "--udp-kbit-per-address=N", "(default 2500)", "--udp-burst-per-address=BYTES",
        "(default 64000)", "--udp-kbit=N", "(default 25000)", "--udp-burst=BYTES",
        "(default 640000)", "--udp-max-addresses=N", "(default 65536)", "--log-file=PATH", "--help"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace lorvane
