#include "client/driver.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(FormatTimestamp, WritesZForUTCAndTheSignedOffsetElsewhere) {
  const struct {
    LocalTime t;
    std::string want;
  } cases[] = {
      {{2024, 3, 5, 14, 7, 9, 0}, "2024-03-05T14:07:09Z"},
      {{2024, 3, 5, 14, 7, 9, 3 * 3600}, "2024-03-05T14:07:09+03:00"},
      {{2024, 12, 31, 23, 59, 59, -5 * 3600}, "2024-12-31T23:59:59-05:00"},
      {{2024, 1, 1, 0, 0, 0, -(3 * 3600 + 30 * 60)}, "2024-01-01T00:00:00-03:30"},
      {{2024, 1, 1, 0, 0, 0, 5 * 3600 + 45 * 60}, "2024-01-01T00:00:00+05:45"},
      {{2024, 1, 1, 0, 0, 0, 14 * 3600}, "2024-01-01T00:00:00+14:00"},
      {{999, 1, 1, 0, 0, 0, 0}, "0999-01-01T00:00:00Z"},
      // Seconds beyond whole minutes are dropped, as the form has no room for them.
      {{1900, 1, 1, 0, 0, 0, 2 * 3600 + 30 * 60 + 17}, "1900-01-01T00:00:00+02:30"},
      {{1900, 1, 1, 0, 0, 0, -30}, "1900-01-01T00:00:00+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimestamp(c.t), c.want);
}

TEST(ShouldHoldWindow, OnlyWhenTheConsoleIsOursAloneAndStdinReadsIt) {
  const struct {
    int processes;
    bool stdinIsConsole;
    bool want;
  } cases[] = {
      {1, true, true},    // started by a double-click
      {2, true, false},   // started from a command prompt, which keeps the window
      {3, true, false},   // a script and its interpreter share it too
      {1, false, false},  // input from a file or a pipe: nobody to press Enter
      {2, false, false},
      {0, true, false},   // no console, or its process list could not be read
      {0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldHoldWindow({.ProcessesOnConsole = c.processes, .StdinIsConsole = c.stdinIsConsole}),
              c.want)
        << c.processes << " processes, stdin console " << c.stdinIsConsole;
  }
}

TEST(ResolveServer, GivesEveryAddressAsStandardText) {
  const struct {
    std::string server;
    std::vector<std::string> want;
  } cases[] = {
      {"127.0.0.1", {"127.0.0.1"}},
      {"::1", {"::1"}},
      {"0:0:0:0:0:0:0:1", {"::1"}},
      {"2001:DB8:0:0:0:0:0:1", {"2001:db8::1"}},
      {"FE80:0:0:0:0:0:0:AB", {"fe80::ab"}},
  };
  for (const auto& c : cases) {
    const DNSOutcome got = ResolveServer(c.server);
    ASSERT_TRUE(got.Addresses) << c.server << ": " << got.Addresses.error();
    EXPECT_EQ(*got.Addresses, c.want) << c.server;
    EXPECT_GE(got.Elapsed.count(), 0);
  }
  const DNSOutcome local = ResolveServer("localhost");
  ASSERT_TRUE(local.Addresses) << local.Addresses.error();
  EXPECT_FALSE(local.Addresses->empty());
}

TEST(ResolveServer, FailureKeepsNoAddressAndTheResolversMessage) {
  const DNSOutcome got = ResolveServer("");
  ASSERT_FALSE(got.Addresses);
  EXPECT_FALSE(got.Addresses.error().empty());
  EXPECT_EQ(DNSFailureLine(got), "   ❌ Ошибка разрешения имени: " + got.Addresses.error() + "\n\n");
}

TEST(NewReport, FillsTheHeaderFromSettingsAndLookup) {
  Config c = DefaultConfig();
  c.Server = "srv.example";
  c.ConnectionMode = "office";
  c.TCPPort = 1;
  c.UDPPort = 2;
  c.PacketCount = 3;
  DNSOutcome dns;
  dns.Addresses = {"192.0.2.1", "2001:db8::1"};
  dns.Elapsed = Duration(1'234'567);
  const FullReport r = NewReport(c, dns, "2024-03-05T14:07:09Z");
  EXPECT_EQ(r.Timestamp, "2024-03-05T14:07:09Z");
  EXPECT_EQ(r.Server, "srv.example");
  EXPECT_EQ(r.ConnectionMode, "office");
  EXPECT_EQ(r.TCPPort, 1);
  EXPECT_EQ(r.UDPPort, 2);
  EXPECT_EQ(r.PacketCount, 3);
  EXPECT_EQ(r.ResolvedIPs, *dns.Addresses);
  EXPECT_EQ(r.DNSLookupTimeMs, 1.234);
  EXPECT_FALSE(r.ICMP || r.TCP || r.UDP || r.Troubleshooting);
}

TEST(DNSStageLines, ReadAsTheConsoleShowsThem) {
  EXPECT_EQ(DNSStageLine("srv.example"), "👉 [1/4] DNS резолвинг хоста srv.example...\n");
  DNSOutcome dns;
  dns.Addresses = {"192.0.2.1", "2001:db8::1"};
  const struct {
    int64_t nanos;
    std::string shown;
  } cases[] = {{1'234'567, "1.2"}, {1'250'000, "1.2"}, {1'350'999, "1.4"}, {0, "0.0"},
               {12'345'678'901, "12345.7"}};
  for (const auto& c : cases) {
    dns.Elapsed = Duration(c.nanos);
    EXPECT_EQ(DNSSuccessLine(dns),
              "   ✅ IP адрес: 192.0.2.1, 2001:db8::1 (DNS lookup: " + c.shown + " ms)\n\n");
  }
}

}  // namespace
}  // namespace lorvane
