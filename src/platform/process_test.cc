#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/test_env.h"
#include "testing/fake_tool.h"

namespace lorvane {
namespace {

#ifdef _WIN32
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

// The stand-in utility installed as "lorvane-tool" in a directory that alone makes PATH.
struct ToolOnPath {
  TempDir dir;
  std::filesystem::path tool = InstallFakeTool(dir.path, "lorvane-tool");
  ScopedEnvVar path{"PATH", dir.path.string()};
};

TEST(RunProcess, CapturesBothStreamsTogetherInTheOrderWritten) {
  ToolOnPath fake;
  ScopedEnvVar mode("LORVANE_FAKE_MODE", "interleave");
  const ProcessResult r = RunProcess({}, "lorvane-tool", {});
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Output, "out 1\nerr 1\nout 2\nerr 2\n");
}

TEST(RunProcess, PassesEachArgumentUnchangedWithoutAShell) {
  ToolOnPath fake;
  ScopedEnvVar mode("LORVANE_FAKE_MODE", "echo-args");
  const std::vector<std::string> args = {
      "-n", "plain", "two words", "", "tab\there", "quote\"inside", "\"quoted\"",
      "trailing\\", "a\\b\\c", "back\\\\\"slashes", "trailing space ", "$HOME;&|<>%PATH%*",
  };
  const ProcessResult r = RunProcess({}, "lorvane-tool", args);
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.Output, expected);
}

TEST(RunProcess, ReportsTheExitStatus) {
  ToolOnPath fake;
  for (const int status : {0, 1, 2, 77}) {
    ScopedEnvVar set("LORVANE_FAKE_STATUS", std::to_string(status));
    const ProcessResult r = RunProcess({}, "lorvane-tool", {});
    EXPECT_TRUE(r.Started) << status;
    EXPECT_EQ(r.ExitStatus, status);
  }
}

TEST(RunProcess, StartsNothingThatIsNotOnTheSearchPath) {
  ToolOnPath fake;
  const std::string names[] = {
      "lorvane-no-such-tool",
      "",
      fake.tool.string(),                       // a path, not a name
      (fake.dir.path / "lorvane-tool").string(),
      "../" + fake.dir.path.filename().string() + "/lorvane-tool",
  };
  for (const std::string& name : names) {
    const ProcessResult r = RunProcess({}, name, {});
    EXPECT_FALSE(r.Started) << name;
    EXPECT_EQ(r.ExitStatus, -1) << name;
    EXPECT_EQ(r.Output, "") << name;
    EXPECT_EQ(FindOnSearchPath(name), "") << name;
  }
  EXPECT_EQ(std::filesystem::path(FindOnSearchPath("lorvane-tool")), fake.tool);
}

TEST(RunProgram, RunsOnlyTheProgramAtAnAbsolutePath) {
  TempDir dir;
  const std::filesystem::path tool = InstallFakeTool(dir.path, "lorvane-tool");
  ScopedCurrentDir cd(dir.path);
  EXPECT_TRUE(RunProgram({}, tool.string(), {}).Started);
  const std::string refused[] = {
      "",
      tool.filename().string(),  // in the current directory, by a relative path
      "./" + tool.filename().string(),
      (dir.path / "lorvane-no-such-tool").string(),
      dir.path.string(),
  };
  for (const std::string& path : refused) {
    const ProcessResult r = RunProgram({}, path, {});
    EXPECT_FALSE(r.Started) << path;
    EXPECT_EQ(r.ExitStatus, -1) << path;
  }
}

TEST(RunProcess, NeverRunsAProgramFromTheCurrentDirectoryOrBesideThisProgram) {
  TempDir here;
  TempDir elsewhere;
  InstallFakeTool(here.path, "lorvane-here");
  ScopedCurrentDir cd(here.path);
  // Empty and relative entries stand for the current directory in some search rules.
  const std::string sep(1, kListSeparator);
  ScopedEnvVar path("PATH", sep + "." + sep + elsewhere.path.string() + sep + sep + "./" + sep);
  EXPECT_FALSE(RunProcess({}, "lorvane-here", {}).Started);
  // The stand-in itself was built beside the test program.
  EXPECT_FALSE(RunProcess({}, FakeToolPath().stem().string(), {}).Started);

  ScopedEnvVar found("PATH", elsewhere.path.string() + sep + here.path.string());
  EXPECT_TRUE(RunProcess({}, "lorvane-here", {}).Started);
}

TEST(RunProcess, StopRequestKillsTheProgramAndReturns) {
  ToolOnPath fake;
  ScopedEnvVar mode("LORVANE_FAKE_MODE", "sleep");  // would wait a minute
  std::stop_source source;
  std::jthread canceller([&source] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    source.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r = RunProcess(source.get_token(), "lorvane-tool", {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitStatus, -1);

  EXPECT_FALSE(RunProcess(source.get_token(), "lorvane-tool", {}).Started);
}

#ifndef _WIN32
// This process ignores SIGPIPE so that a closed output does not end it; a program it starts
// must get the default back, as a shell started from a terminal would have it.
TEST(RunProcess, ProgramsStartWithTheDefaultBrokenPipeSignal) {
  struct IgnorePipe {
    void (*saved)(int) = ::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipe() { ::signal(SIGPIPE, saved); }
  } ignore;
  const ProcessResult r = RunProcess({}, "sh", {"-c", "kill -PIPE $$; echo survived"});
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitStatus, -1);  // ended by the signal
  EXPECT_EQ(r.Output, "");
}
#endif

}  // namespace
}  // namespace lorvane
