// Runs the built lorvane-diag as a process (POSIX only) and checks its exact bytes on standard
// error, its empty standard output and its exit status; config.json placements are checked
// with a copy of the program in a temporary folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "config/usage_fixture.h"
#include "platform/test_env.h"
#include "testing/fake_tool.h"
#include "testing/running_echo_server.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (argv[0] first) in `cwd`; output goes through files in `scratch`.
Finished run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
             const fs::path& scratch) {
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(120);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
}

const fs::path kDiag = LORVANE_DIAG_PATH;

TEST(DiagProcess, HelpAndOptionErrorsGiveExactBytesAndStatuses) {
  TempDir dir;
  const std::string usage = ExpectedUsage("usage_default.txt", "lorvane-diag");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-h"}, 0, usage},
      {{"--help=x"}, 0, usage},
      {{"-x"}, 2, "flag provided but not defined: -x\n" + usage},
      {{"---json"}, 2, "bad flag syntax: ---json\n" + usage},
      {{"-count"}, 2, "flag needs an argument: -count\n" + usage},
      {{"-count", "abc"}, 2, "invalid value \"abc\" for flag -count: parse error\n" + usage},
      {{"-json=да"}, 2, "invalid boolean value \"да\" for -json: parse error\n" + usage},
      {{"-preset", "office"}, 1,
       "Ошибка загрузки конфигурации: неизвестный пресет 'office'. Доступные пресеты: rdgate "
       "(интернет), ovpn (VPN)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"lorvane-diag"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished f = run(kDiag, args, dir.path, dir.path);
    EXPECT_EQ(f.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(f.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(f.err, c.err) << testing::PrintToString(c.args);
  }
}

TEST(DiagProcess, ConfigBesideTheExecutableWinsOverTheWorkingDirectory) {
  TempDir dir;
  const fs::path bin = dir.path / "bin", cwd = dir.path / "cwd";
  fs::create_directories(bin);
  fs::create_directories(cwd);
  const fs::path copy = bin / "lorvane-diag";
  fs::copy_file(kDiag, copy);
  const auto write = [](const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; };
  const auto countShown = [&](const std::string& argv0) {
    const Finished f = run(copy, {argv0, "-h"}, cwd, dir.path);
    EXPECT_EQ(f.status, 0);
    const std::string mark = "тестовых пакетов (default ";
    const auto at = f.err.find(mark);
    if (at == std::string::npos) return std::string("none");
    return f.err.substr(at + mark.size(), f.err.find(')', at) - at - mark.size());
  };
  write(cwd / "config.json", R"({"packet_count": 30})");
  EXPECT_EQ(countShown("lorvane-diag"), "30");
  write(bin / "config.json", "\xef\xbb\xbf{\"Packet_Count\": 20}");
  EXPECT_EQ(countShown("lorvane-diag"), "20");
  // The program's own path decides, not the name it was started under.
  EXPECT_EQ(countShown((cwd / "lorvane-diag").string()), "20");
  // A file beside the program that is not valid JSON still ends the search.
  write(bin / "config.json", "{packet_count: 20}");
  EXPECT_EQ(countShown("lorvane-diag"), "100");

  const Finished f = run(copy, {"/some/where/diag", "-h"}, cwd, dir.path);
  EXPECT_EQ(f.err, ExpectedUsage("usage_default.txt", "/some/where/diag"));
}

// config.json in the working directory that is anything but a regular file of at most
// 1 MiB: a configuration error naming the file, before anything else (the help request
// included) and without waiting on a pipe that nobody writes.
TEST(DiagProcess, ConfigThatIsNotASmallRegularFileIsAConfigurationError) {
  const std::string notRegular =
      "Ошибка загрузки конфигурации: файл конфигурации 'config.json' не является обычным файлом\n";
  const std::string tooLarge =
      "Ошибка загрузки конфигурации: файл конфигурации 'config.json' больше 1 МиБ\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const std::string& err;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, notRegular},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, notRegular},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       notRegular},
      {"one byte over 1 MiB",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string((1 << 20) + 1, ' '); },
       tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path bin = dir.path / "bin", cwd = dir.path / "cwd";
    fs::create_directories(bin);
    fs::create_directories(cwd);
    fs::copy_file(kDiag, bin / "lorvane-diag");
    c.make(cwd / "config.json");
    const Finished f = run(bin / "lorvane-diag", {"lorvane-diag", "-h"}, cwd, dir.path);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, c.err);
  }

  // Exactly 1 MiB is still read.
  TempDir dir;
  std::ofstream(dir.path / "config.json", std::ios::binary)
      << "{\"packet_count\": 30}" << std::string((1 << 20) - 20, ' ');
  ASSERT_EQ(fs::file_size(dir.path / "config.json"), 1u << 20);
  const Finished f = run(kDiag, {"lorvane-diag", "-h"}, dir.path, dir.path);
  EXPECT_EQ(f.status, 0);
  EXPECT_NE(f.err.find("(default 30)"), std::string::npos) << f.err;
}

// localhost may resolve to ::1 and 127.0.0.1, in an order of the resolver's choosing. Ping
// (a stand-in that logs its arguments and fails), the TCP probe and the UDP probe all take
// the address that the DNS stage showed first, whatever each would choose from the name.
TEST(DiagProcess, EveryProbeUsesTheAddressTheDNSStageShowedFirst) {
  TempDir dir;
  const fs::path log = dir.path / "ping-arguments";
  ScopedEnvVar path{"PATH", (InstallFakeTool(dir.path, "ping"), dir.path.string())};
  ScopedEnvVar argsLog{"LORVANE_FAKE_ARGS_LOG", log.string()};
  ScopedEnvVar status{"LORVANE_FAKE_STATUS", "1"};
  std::string port;
  {
    // A port that was free a moment ago: connecting to it is refused at once.
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port = std::to_string(holder.local_endpoint().port());
  }
  const Finished f = run(kDiag,
                         {"lorvane-diag", "-server", "localhost", "-tcp-port", port, "-udp-port",
                          port, "-count", "2", "-rate", "100", "-timeout", "200", "-json"},
                         dir.path, dir.path);
  ASSERT_EQ(f.status, 0) << f.err;
  const auto doc = nlohmann::json::parse(f.out);
  const std::string first = doc.at("resolved_ips").at(0).get<std::string>();
  EXPECT_EQ(ReadFileBytes(log), "-c\n4\n-W\n1\n-n\n" + first + "\n");
  EXPECT_EQ(doc.at("icmp").at("verdict_message"),
            "ICMP ping недоступен или заблокирован файрволом (" + first + ")");
  const std::string tcp = doc.at("tcp").at("verdict_message").get<std::string>();
  EXPECT_TRUE(tcp.starts_with("Не удалось подключиться к TCP " + first + ":" + port + ": ")) << tcp;
}

// A loopback port where nothing listens now: the TCP probe is refused, the UDP one unanswered.
int closedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "no loopback port";
  }
  close(s);
  return ntohs(addr.sin_port);
}

// Whoever reads the output may go away (`lorvane-diag | head -1`); the run still completes.
TEST(DiagProcess, OutputPipeClosedEarlyStillEndsWithStatusZero) {
  const std::string port = std::to_string(closedLoopbackPort());
  for (const bool json : {false, true}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader is gone before the first write
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell would start it
      const int null = open("/dev/null", O_WRONLY);
      if (dup2(ends[1], 1) < 0 || dup2(null, 2) < 0) _exit(120);
      std::vector<std::string> args = {"lorvane-diag", "-server", "127.0.0.1", "-no-icmp",
                                        "-tcp-port", port, "-udp-port", port, "-count", "2",
                                        "-rate", "100", "-timeout", "50"};
      if (json) args.push_back("-json");
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kDiag.c_str(), argv.data());
      _exit(121);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ", json " << json;
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "json " << json;
    }
  }
}

// -detail, with the gateway from config.json: the JSON document gains "detail" as its last
// member, with the real echo server's stamps read. The gateway's port is the program's 443
// on loopback, where whatever answers (usually nothing) is only counted.
TEST(DiagProcess, DetailAddsItsMemberLastWithTheServersStampsAndTheGatewayCheck) {
  TempDir dir;
  RunningServer server({.ListenAddresses = {"127.0.0.1"}});
  std::ofstream(dir.path / "config.json", std::ios::binary) << R"({"gateway": "127.0.0.1"})";
  const std::vector<std::string> base = {
      "lorvane-diag", "-server", "127.0.0.1", "-no-icmp", "-tcp-port",
      std::to_string(server.TCP().port()), "-udp-port", std::to_string(server.UDP().port()),
      "-count", "5", "-rate", "50", "-timeout", "500", "-json"};
  const Finished plain = run(kDiag, base, dir.path, dir.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("detail"));

  std::vector<std::string> args = base;
  args.push_back("-detail");
  const Finished f = run(kDiag, args, dir.path, dir.path);
  ASSERT_EQ(f.status, 0) << f.err;
  const auto doc = nlohmann::ordered_json::parse(f.out);
  ASSERT_TRUE(doc.contains("detail"));
  EXPECT_EQ(std::prev(doc.end()).key(), "detail");
  const auto& detail = doc.at("detail");
  EXPECT_EQ(detail.at("udp_lost_to_server"), 0);
  EXPECT_EQ(detail.at("udp_lost_from_server"), 0);
  EXPECT_EQ(detail.at("udp_lost_direction_unknown"), 0);
  EXPECT_TRUE(detail.at("udp_jitter_to_server_ms").is_number());  // the answers were stamped
  EXPECT_TRUE(detail.at("udp_jitter_from_server_ms").is_number());
  EXPECT_EQ(detail.at("gateway").at("host"), "127.0.0.1");
  EXPECT_EQ(detail.at("gateway").at("port"), 443);
  EXPECT_EQ(detail.at("gateway").at("attempts"), 3);
  EXPECT_FALSE(detail.at("conclusions").empty());
}

}  // namespace
}  // namespace lorvane
