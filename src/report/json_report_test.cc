#include "report/json_report.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(Round, TakesHalvesAwayFromZero) {
  struct Case {
    double value;
    int places;
    double want;
  };
  const Case cases[] = {
      {0.0625, 3, 0.063},  // 62.5 exactly: away from zero
      {-0.0625, 3, -0.063},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {1.234, 3, 1.234},
      {0.4, 0, 0.0},
      {1.0005, 3, 1.001},  // stored below the half, but the product rounds to 1000.5
      {12.3456, 2, 12.35},
  };
  for (const Case& c : cases) EXPECT_EQ(round(c.value, c.places), c.want) << c.value;
}

TEST(MarshalJSON, WritesThirteenMembersWithRoundedMilliseconds) {
  Stats s;
  s.Protocol = "UDP";
  s.Sent = 3;
  s.Received = 2;
  s.Lost = 1;
  s.LossPercent = 33.33333333333333;
  s.OutOfOrder = 1;
  s.MinRTT = Duration(1'234'567);
  s.MaxRTT = Duration(62'500);        // 0.062 ms after truncation to whole microseconds
  s.AvgRTT = Duration(100'000'000'000);
  s.MedianRTT = Duration(999);
  s.Jitter = Duration(0);
  s.Verdict = "POOR";
  s.VerdictMsg = "Потери > 2% <тест> & \"кавычки\"";
  EXPECT_EQ(MarshalJSON(s),
            R"({"protocol":"UDP","sent":3,"received":2,"lost":1,"loss_percent":33.33333333333333,)"
            R"("out_of_order":1,"verdict":"POOR","verdict_message":"Потери \u003e 2% \u003cтест\u003e \u0026 \"кавычки\"",)"
            R"("min_rtt_ms":1.234,"max_rtt_ms":0.062,"avg_rtt_ms":100000,"median_rtt_ms":0,"jitter_ms":0})");
}

FullReport failedLookupReport() {
  FullReport r;
  r.Timestamp = "2025-01-01T00:00:00Z";
  r.Server = "srv.example";
  r.ConnectionMode = "rdgate";
  r.OverallVerdict = "POOR";
  r.VerdictMessage = "Сбой DNS: сервер не найден.";
  r.Troubleshooting.emplace();
  r.Troubleshooting->DNSError = "boom";
  return r;
}

TEST(FormatJSON, AbsentRecordsAndEmptyListsFollowTheirOwnRules) {
  const std::string doc = formatJSON(failedLookupReport());
  EXPECT_NE(doc.find("\n  \"resolved_ips\": null,\n"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("\"icmp\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("\n  \"tcp\": null,\n  \"udp\": null,\n"), std::string::npos) << doc;
  // In the summary an empty address list is left out and an empty issue list is [].
  EXPECT_NE(doc.find("\"troubleshooting\": {\n    \"dns_error\": \"boom\",\n"
                     "    \"dns_lookup_time_ms\": 0,\n    \"issues\": []\n  }\n}\n"),
            std::string::npos)
      << doc;
  EXPECT_TRUE(doc.starts_with("{\n  \"timestamp\": \"2025-01-01T00:00:00Z\",\n")) << doc;
}

TEST(FormatJSON, SummaryWithAddressesAndWithoutError) {
  FullReport r = failedLookupReport();
  r.Troubleshooting.emplace();
  r.Troubleshooting->ResolvedIPs = {"::1"};
  r.Troubleshooting->DNSLookupTimeMs = 1.5;
  EXPECT_NE(formatJSON(r).find("\"troubleshooting\": {\n    \"resolved_ips\": [\n      \"::1\"\n"
                               "    ],\n    \"dns_lookup_time_ms\": 1.5,\n    \"issues\": []\n"),
            std::string::npos)
      << formatJSON(r);
}

}  // namespace
}  // namespace lorvane
