#include "probes/icmp_probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_env.h"
#include "testing/fake_tool.h"

namespace lorvane {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kUs = 1'000;
const std::string kHost = "192.0.2.10";

std::string fixture(const std::string& name) {
  const std::string text = ReadFileBytes(SourcePath("src/probes/testdata/ping/" + name));
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

Stats measured(int64_t sent, int64_t received, int64_t lost, double loss, int64_t min,
               int64_t max, int64_t avg, const std::string& verdict) {
  Stats s{.Protocol = "ICMP", .Sent = sent, .Received = received, .Lost = lost,
          .LossPercent = loss, .MinRTT = Duration(min), .MaxRTT = Duration(max),
          .AvgRTT = Duration(avg), .MedianRTT = Duration(avg), .Verdict = verdict,
          .VerdictMsg = ""};
  if (verdict == "EXCELLENT") s.VerdictMsg = "ICMP: Канал чистый, задержки минимальны.";
  if (verdict == "FAIR") s.VerdictMsg = "ICMP: Допустимые задержки, канал стабилен.";
  if (verdict == "POOR") s.VerdictMsg = "ICMP: Высокие потери или задержки на сетевом уровне.";
  return s;
}

Stats failed(const std::string& host, int64_t count) {
  return Stats{.Protocol = "ICMP", .Sent = count, .Lost = count, .LossPercent = 100,
               .Verdict = "POOR",
               .VerdictMsg = "ICMP ping недоступен или заблокирован файрволом (" + host + ")"};
}

TEST(ICMPProbe, AsksForCountRequestsWithOneSecondWaitEach) {
  EXPECT_EQ(pingArguments(PingDialect::Windows, 4, "127.0.0.1"),
            (std::vector<std::string>{"-n", "4", "-w", "1000", "127.0.0.1"}));
  EXPECT_EQ(pingArguments(PingDialect::Posix, 7, "::1"),
            (std::vector<std::string>{"-c", "7", "-W", "1", "-n", "::1"}));
}

TEST(ICMPProbe, ReadsTheSummaryOfEverySystemAndLanguage) {
  constexpr auto W = PingDialect::Windows;
  constexpr auto P = PingDialect::Posix;
  struct Case {
    const char* file;
    PingDialect dialect;
    int status;
    int64_t count;
    Stats want;
  };
  const Stats allReplies = measured(4, 4, 0, 0, 10 * kMs, 30 * kMs, 19 * kMs, "EXCELLENT");
  const Stats partialLoss = measured(4, 3, 1, 25, 11 * kMs, 40 * kMs, 21 * kMs, "POOR");
  // Replies without a round trip (unreachable) count as lost.
  const Stats noneBack = measured(4, 0, 4, 100, 0, 0, 0, "POOR");
  const Stats ruLoopback = measured(2, 2, 0, 0, 0, 0, 0, "EXCELLENT");
  const Case cases[] = {
      {"windows-en-all-replies.txt", W, 0, 4, allReplies},
      {"windows-en-partial-loss.txt", W, 0, 4, partialLoss},
      {"windows-en-all-timed-out.txt", W, 1, 4, failed(kHost, 4)},
      {"windows-en-all-timed-out.txt", W, 0, 4, noneBack},
      {"windows-en-unreachable.txt", W, 0, 4, noneBack},
      {"windows-en-unreachable.txt", W, 1, 4, failed(kHost, 4)},
      {"windows-en-some-unreachable.txt", W, 0, 4,
       measured(4, 2, 2, 50, 14 * kMs, 16 * kMs, 15 * kMs, "POOR")},
      {"windows-en-no-summary.txt", W, 0, 4, failed(kHost, 4)},
      {"windows-en-unknown-host.txt", W, 1, 4, failed(kHost, 4)},
      {"windows-de-partial-loss.txt", W, 0, 4, partialLoss},
      {"windows-wine-loopback.txt", W, 0, 2, measured(2, 2, 0, 0, 0, 5 * kMs, 3 * kMs, "EXCELLENT")},
      {"windows-ru-all-replies.cp866.txt", W, 0, 4, allReplies},
      {"windows-ru-all-replies.utf8.txt", W, 0, 4, allReplies},
      {"windows-ru-partial-loss.cp866.txt", W, 0, 4, partialLoss},
      {"windows-ru-partial-loss.utf8.txt", W, 0, 4, partialLoss},
      {"windows-ru-all-timed-out.cp866.txt", W, 1, 4, failed(kHost, 4)},
      {"windows-ru-all-timed-out.cp866.txt", W, 0, 4, noneBack},
      {"windows-ru-all-timed-out.utf8.txt", W, 0, 4, noneBack},
      {"windows-ru-unreachable.cp866.txt", W, 0, 4, noneBack},
      {"windows-ru-unreachable.utf8.txt", W, 0, 4, noneBack},
      {"windows-ru-loopback.cp866.txt", W, 0, 2, ruLoopback},
      {"windows-ru-loopback.utf8.txt", W, 0, 2, ruLoopback},
      // Other languages, each in the code page ping writes to a pipe there; the word order
      // around the loss figure differs ("(%25 kayıp)", "(perte 25%)", "(25 % menetys)").
      {"windows-ja-partial-loss.cp932.txt", W, 0, 4, partialLoss},
      {"windows-ja-unreachable.cp932.txt", W, 0, 4, noneBack},
      {"windows-zh-partial-loss.cp936.txt", W, 0, 4, partialLoss},
      {"windows-zh-all-replies.cp936.txt", W, 0, 4, allReplies},
      {"windows-ko-partial-loss.cp949.txt", W, 0, 4, partialLoss},
      {"windows-ko-all-replies.cp949.txt", W, 0, 4, allReplies},
      {"windows-tr-partial-loss.cp857.txt", W, 0, 4, partialLoss},
      {"windows-tr-unreachable.cp857.txt", W, 0, 4, noneBack},
      {"windows-hu-partial-loss.cp852.txt", W, 0, 4, partialLoss},
      {"windows-fi-partial-loss.cp850.txt", W, 0, 4, partialLoss},
      {"windows-fi-all-replies.cp850.txt", W, 0, 4, allReplies},
      {"windows-fr-partial-loss.cp850.txt", W, 0, 4, partialLoss},
      {"windows-fr-unreachable.cp850.txt", W, 0, 4, noneBack},
      {"windows-es-partial-loss.cp850.txt", W, 0, 4, partialLoss},
      {"windows-pt-partial-loss.cp850.txt", W, 0, 4, partialLoss},
      {"windows-pl-partial-loss.cp852.txt", W, 0, 4, partialLoss},
      {"windows-cs-partial-loss.cp852.txt", W, 0, 4, partialLoss},
      {"windows-ar-partial-loss.cp720.txt", W, 0, 4, partialLoss},
      {"windows-ar-unreachable.cp720.txt", W, 0, 4, noneBack},
      {"iputils-all-replies.txt", P, 0, 4, measured(4, 4, 0, 0, 31 * kUs, 61 * kUs, 45 * kUs, "EXCELLENT")},
      {"iputils-partial-loss.txt", P, 0, 3,
       measured(3, 2, 1, 33.33333333333333, 21'412 * kUs, 23'898 * kUs, 22'655 * kUs, "POOR")},
      {"iputils-some-unreachable.txt", P, 0, 4,
       measured(4, 2, 2, 50, 14'203 * kUs, 15'809 * kUs, 15'006 * kUs, "POOR")},
      {"iputils-all-lost.txt", P, 1, 4, failed(kHost, 4)},
      {"iputils-all-lost.txt", P, 0, 4, noneBack},
      {"iputils-unreachable.txt", P, 1, 4, failed(kHost, 4)},
      {"iputils-unreachable.txt", P, 0, 4, noneBack},
      {"iputils-unknown-host.txt", P, 2, 4, failed(kHost, 4)},
      {"iputils-unknown-host.txt", P, 0, 4, failed(kHost, 4)},
      {"busybox-all-replies.txt", P, 0, 4, measured(4, 4, 0, 0, 58 * kUs, 101 * kUs, 79 * kUs, "EXCELLENT")},
      {"busybox-partial-loss.txt", P, 0, 4,
       measured(4, 3, 1, 25, 11'204 * kUs, 30'117 * kUs, 18'633 * kUs, "POOR")},
      {"busybox-all-lost.txt", P, 1, 4, failed(kHost, 4)},
      {"busybox-plain-alive.txt", P, 0, 4, failed(kHost, 4)},
      // Each reader finds nothing in the other's output.
      {"iputils-all-replies.txt", W, 0, 4, failed(kHost, 4)},
      {"windows-en-all-replies.txt", P, 0, 4, failed(kHost, 4)},
  };
  for (const Case& c : cases) {
    const ProcessResult run{.Started = true, .ExitStatus = c.status, .Output = fixture(c.file)};
    EXPECT_EQ(icmpRecord(c.dialect, kHost, c.count, run), c.want)
        << c.file << " with exit status " << c.status;
  }
}

TEST(ICMPProbe, RussianFixtureIsInTheConsoleCodePage) {
  // "Пакетов" in CP866, as ping writes it to a pipe on Russian Windows.
  EXPECT_NE(fixture("windows-ru-all-replies.cp866.txt").find("\x8f\xa0\xaa\xa5\xe2\xae\xa2"),
            std::string::npos);
}

TEST(ICMPProbe, LocalizedFixturesAreInTheirCodePagesNotUTF8) {
  // "送信" in CP932, "已发送" in CP936, "보냄" in CP949, "Giden" then "%25" in CP857 order.
  EXPECT_NE(fixture("windows-ja-partial-loss.cp932.txt").find("\x91\x97\x90\x4d"), std::string::npos);
  EXPECT_NE(fixture("windows-zh-partial-loss.cp936.txt").find("\xd2\xd1\xb7\xa2\xcb\xcd"),
            std::string::npos);
  EXPECT_NE(fixture("windows-ko-partial-loss.cp949.txt").find("\xba\xb8\xb3\xbf"), std::string::npos);
  EXPECT_NE(fixture("windows-tr-partial-loss.cp857.txt").find("(%25 kay\x8dp)"), std::string::npos);
}

// Summaries in wordings and layouts that no fixture has: the counts are found by what they
// are, three figures with sent = received + lost, whatever stands around them.
TEST(ICMPProbe, FindsTheCountsByTheirStructureInAnyWording) {
  const std::string replies =
      "Reply from 192.0.2.10: bytes=32 time=12ms TTL=57\r\n"
      "Reply from 192.0.2.10: bytes=32 time=40ms TTL=57\r\n"
      "Reply from 192.0.2.10: bytes=32 time=11ms TTL=57\r\n\r\n";
  const std::string times = "\r\nX:\r\n    a = 11ms, b = 40ms, c = 21ms\r\n";
  const struct {
    std::string summary;
    int64_t sent, received;
  } cases[] = {
      {"Stats 192.0.2.10:\r\n  P: S = 4, R = 3, L = 1 (25% loss)", 4, 3},
      // Separators other than "=", percent before the figure, words before it, no percent.
      {"Stats 192.0.2.10:\r\n  P: S: 4; R: 3; L: 1 (loss %25)", 4, 3},
      {"Stats 192.0.2.10:\r\n  P - 4 / 3 / 1 - 25 %", 4, 3},
      {"Stats 192.0.2.10:\r\n  4 sent, 3 received, 1 lost", 4, 3},
      {"Stats for fe80::1%12:\r\n  S=4 R=3 L=1 (25,0%)", 4, 3},
      {"Stats for 2001:db8::a:\r\n  S\xef\xbc\x9a" "4\xef\xbc\x8cR\xef\xbc\x9a" "3\xef\xbc\x8cL\xef\xbc\x9a" "1",
       4, 3},
      // The counts broken over two lines, and the percentage on the next.
      {"Stats 192.0.2.10:\r\n  S = 4, R = 3,\r\n  L = 1 (25% loss)", 4, 3},
      {"Stats 192.0.2.10:\r\n  S = 4, R = 3, L = 1\r\n  (loss\xff" "25\xff%)", 4, 3},
      // A percentage that reads like a count is no count: 4 = 4 + 0 stays, 0% goes.
      {"Stats 192.0.2.10:\r\n  S = 4, R = 4, L = 0 (0% loss)", 4, 3},
      {"Stats 192.0.2.10:\r\n  S = 5, R = 3, L = 2 (40% loss)", 5, 3},
  };
  for (const auto& c : cases) {
    const auto read = parseWindowsPing(replies + c.summary + times);
    ASSERT_TRUE(read) << c.summary;
    const Stats& s = *read;
    EXPECT_EQ(s.Sent, c.sent) << c.summary;
    EXPECT_EQ(s.Received, c.received) << c.summary;
    EXPECT_EQ(s.Lost, c.sent - c.received) << c.summary;
    EXPECT_EQ(s.LossPercent, static_cast<double>(c.sent - c.received) / c.sent * 100) << c.summary;
    EXPECT_EQ(s.AvgRTT, Duration(21 * kMs)) << c.summary;
  }
}

TEST(ICMPProbe, NoCountsWhereTheFiguresDoNotAddUp) {
  const std::string outputs[] = {
      // Addresses, times of day, decimals and units are never counts.
      "Stats for 10.5.5.0:\r\n  Minimum = 1ms\r\n",
      "Stats for fe80::2:1:1 at 12:7:5\r\n",
      "Took 4.3.1 s; 4ms 3ms 1ms\r\n",
      // Three figures that do not add up, or a run of nothing.
      "  S = 4, R = 3, L = 2 (25% loss)\r\n",
      "  S = 0, R = 0, L = 0\r\n",
      "  S = 4, R = 3\r\n\r\n  L = 1\r\n",
  };
  for (const std::string& out : outputs) {
    EXPECT_FALSE(parseWindowsPing(out)) << out;
  }
}

TEST(ICMPProbe, VerdictFollowsLossAndAverageRoundTrip) {
  struct Case {
    int sent, received, lossPercent, average;
    const char* verdict;
  };
  const Case cases[] = {
      {4, 4, 0, 19, "EXCELLENT"}, {4, 4, 0, 20, "FAIR"},  {4, 4, 0, 900, "FAIR"},
      {100, 98, 2, 5, "FAIR"},    {100, 97, 3, 5, "POOR"}, {4, 3, 25, 5, "POOR"},
  };
  for (const Case& c : cases) {
    const std::string out =
        "    Packets: Sent = " + std::to_string(c.sent) + ", Received = " +
        std::to_string(c.received) + ", Lost = " + std::to_string(c.sent - c.received) + " (" +
        std::to_string(c.lossPercent) + "% loss),\r\n    Minimum = 1ms, Maximum = 1000ms, Average = " +
        std::to_string(c.average) + "ms\r\n";
    const Stats s = icmpRecord(PingDialect::Windows, kHost, 4,
                               ProcessResult{.Started = true, .ExitStatus = 0, .Output = out});
    EXPECT_EQ(s.Verdict, c.verdict) << out;
    EXPECT_EQ(s.Sent, c.sent) << out;
    EXPECT_EQ(s.LossPercent, c.lossPercent) << out;
    EXPECT_EQ(s.AvgRTT, Duration(c.average * kMs)) << out;
  }
}

TEST(ICMPProbe, FailureToRunIsAllLostWhateverTheOutput) {
  const ProcessResult notStarted;
  const ProcessResult nonZero{.Started = true, .ExitStatus = 1,
                              .Output = fixture("windows-en-all-replies.txt")};
  for (const PingDialect d : {PingDialect::Windows, PingDialect::Posix}) {
    EXPECT_EQ(icmpRecord(d, "diag.lorvane.example", 4, notStarted),
              failed("diag.lorvane.example", 4));
    EXPECT_EQ(icmpRecord(d, kHost, 6, nonZero), failed(kHost, 6));
    EXPECT_EQ(icmpRecord(d, kHost, 4, ProcessResult{.Started = true, .ExitStatus = 0, .Output = ""}),
              failed(kHost, 4));
  }
}

TEST(ICMPProbe, ReadersGiveNothingWhenThereIsNoSummary) {
  EXPECT_FALSE(parseWindowsPing(fixture("windows-en-no-summary.txt")));
  EXPECT_FALSE(parsePosixPing(fixture("busybox-plain-alive.txt")));
  EXPECT_FALSE(parsePosixPing("4 packets transmitted, 4 received, 0% packet loss\n"));
}

TEST(ICMPProbe, SummaryWhoseFiguresDisagreeIsNotRead) {
  const std::string windowsTimes = "\r\n    Minimum = 11ms, Maximum = 40ms, Average = 21ms\r\n";
  const std::string posixCounts = "4 packets transmitted, 3 received, 25% packet loss\n";
  struct Case {
    PingDialect dialect;
    std::string output;
    bool read;
  };
  const Case cases[] = {
      {PingDialect::Windows, "Sent = 4, Received = 3, Lost = 1 (25% loss)," + windowsTimes, true},
      // The utility's percentage may be rounded or truncated: 2 of 3 lost is 66% or 67%.
      {PingDialect::Windows, "Sent = 3, Received = 1, Lost = 2 (66% loss),\r\n", true},
      {PingDialect::Windows, "Sent = 3, Received = 1, Lost = 2 (67% loss),\r\n", true},
      {PingDialect::Windows, "Sent = 4, Received = 3, Lost = 7 (25% loss)," + windowsTimes, false},
      {PingDialect::Windows,
       "Sent = 2, Received = 2, Lost = 0 (0% loss),\r\n Minimum = 0ms, Maximum = 2ms, Average = 3ms",
       false},
      {PingDialect::Posix, posixCounts + "rtt min/avg/max/mdev = 1.0/2.0/3.0/0.5 ms\n", true},
      {PingDialect::Posix, posixCounts + "rtt min/avg/max/mdev = 14.203/15.006/1ev = 15.8 ms\n",
       false},
      {PingDialect::Posix, posixCounts + "round-trip min/avg/max = 3.0/2.0/1.0 ms\n", false},
  };
  for (const Case& c : cases) {
    const bool read = c.dialect == PingDialect::Windows ? parseWindowsPing(c.output).has_value()
                                                         : parsePosixPing(c.output).has_value();
    EXPECT_EQ(read, c.read) << c.output;
  }
}

// The stand-in utility installed as "ping" in a directory of its own, printing the given
// fixture and logging its arguments.
struct FakePing {
  TempDir dir;
  std::filesystem::path log = dir.path / "args.txt";
  std::string path = InstallFakeTool(dir.path, "ping").string();
  ScopedEnvVar argsLog{"LORVANE_FAKE_ARGS_LOG", log.string()};
  ScopedEnvVar output;
  explicit FakePing(const std::string& fixtureName)
      : output("LORVANE_FAKE_OUTPUT", SourcePath("src/probes/testdata/ping/" + fixtureName).string()) {}
};

bool systemIsWindows() { return SystemPingDialect() == PingDialect::Windows; }

TEST(RunICMP, RunsTheGivenPingWithCountAndHost) {
  FakePing fake(systemIsWindows() ? "windows-en-all-replies.txt" : "iputils-all-replies.txt");
  const Stats s = RunICMPWith({}, fake.path, "127.0.0.1", 0);
  const std::string wantArgs = systemIsWindows() ? "-n\n4\n-w\n1000\n127.0.0.1\n"
                                                 : "-c\n4\n-W\n1\n-n\n127.0.0.1\n";
  EXPECT_EQ(ReadFileBytes(fake.log), wantArgs);
  EXPECT_EQ(s.Sent, 4);
  EXPECT_EQ(s.Received, 4);
  EXPECT_EQ(s.Verdict, "EXCELLENT");
  EXPECT_EQ(s.AvgRTT, Duration(systemIsWindows() ? 19 * kMs : 45 * kUs));
}

TEST(RunICMP, NeverHandsAHostThatLooksLikeAnOptionToPing) {
  FakePing fake(systemIsWindows() ? "windows-en-all-replies.txt" : "iputils-all-replies.txt");
  for (const std::string host : {"-", "-c", "--help", "-n 1 127.0.0.1", "/t"}) {
    EXPECT_EQ(RunICMPWith({}, fake.path, host, 4), failed(host, 4)) << host;
  }
  EXPECT_FALSE(std::filesystem::exists(fake.log));
}

TEST(RunICMP, MissingOrFailingPingGivesTheFailureRecord) {
  {
    TempDir empty;
    EXPECT_EQ(RunICMPWith({}, (empty.path / "ping.exe").string(), "127.0.0.1", 2),
              failed("127.0.0.1", 2));
    EXPECT_EQ(RunICMPWith({}, "", "127.0.0.1", 2), failed("127.0.0.1", 2));
  }
  FakePing fake(systemIsWindows() ? "windows-en-all-timed-out.txt" : "iputils-all-lost.txt");
  ScopedEnvVar status("LORVANE_FAKE_STATUS", "1");
  EXPECT_EQ(RunICMPWith({}, fake.path, "127.0.0.1", 4), failed("127.0.0.1", 4));
}

// On Windows the system folder's ping runs, whatever PATH holds: here a stand-in that
// would fail is first on PATH and the system folder is not on it at all.
TEST(RunICMP, WindowsRunsThePingOfTheSystemFolderNotOneOnPath) {
  if (!systemIsWindows()) GTEST_SKIP() << "PATH chooses ping on this system";
  FakePing fake("windows-en-all-timed-out.txt");
  ScopedEnvVar status("LORVANE_FAKE_STATUS", "1");
  ScopedEnvVar path("PATH", fake.dir.path.string());
  const Stats s = RunICMP({}, "127.0.0.1", 2);
  EXPECT_EQ(s.Received, 2) << s.VerdictMsg;
  EXPECT_FALSE(std::filesystem::exists(fake.log));
}

TEST(RunICMP, PingsLoopbackThroughTheSystemUtility) {
  const Stats s = RunICMP({}, "127.0.0.1", 2);
  EXPECT_EQ(s.Protocol, "ICMP");
  EXPECT_EQ(s.Sent, 2);
  EXPECT_EQ(s.Received, 2) << s.VerdictMsg;
  EXPECT_EQ(s.Lost, 0);
  EXPECT_EQ(s.LossPercent, 0);
  EXPECT_LE(s.MinRTT, s.AvgRTT);
  EXPECT_LE(s.AvgRTT, s.MaxRTT);
  EXPECT_LT(s.MaxRTT, Duration(1000 * kMs));
  EXPECT_EQ(s.MedianRTT, s.AvgRTT);
  EXPECT_EQ(s.Jitter, Duration(0));
  EXPECT_NE(s.Verdict, "POOR");
}

}  // namespace
}  // namespace lorvane
