// lorvane-floor-ping: the least a user-space UDP round trip can cost here, for the benchmark
// to hold the real clients against. One thread, one blocking socket: send a 64-byte probe
// packet, wait in the kernel for answers until the next one is due, read the clock. Prints
// one JSON line: every packet's round trip (-1 for none) and the order the answers came in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "platform/console.h"
#include "protocol/packet.h"

namespace {

using namespace lorvane;
using Clock = std::chrono::steady_clock;

constexpr const char* Usage =
    "Usage: lorvane-floor-ping --port=PORT [--server=ADDR] [--count=N] [--rate=N] [--wait-ms=MS]\n"
    "Sends N 64-byte probe packets at N per second to a UDP echo server (default 100 at 10\n"
    "per second to 127.0.0.1), waits --wait-ms (default 1000) for the last answers and\n"
    "prints the round trips as JSON.\n";

struct Run {
  int fd = -1;
  std::vector<Clock::time_point> sentAt;  // by Seq; index 0 unused
  std::vector<int64_t> rtts;              // nanoseconds by Seq, -1 until answered
  std::vector<uint32_t> order;            // Seq of each answer in the order they came
  size_t answered = 0;
};

// Takes the answers that come until `deadline` (or until every packet has its answer, with
// `untilAll`), waiting in the kernel for each.
void receiveUntil(Run& r, Clock::time_point deadline, bool untilAll) {
  std::array<uint8_t, 2048> buffer{};
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero() || (untilAll && r.answered + 1 == r.rtts.size())) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    pollfd p{r.fd, POLLIN, 0};
    if (ppoll(&p, 1, &timeout, nullptr) <= 0) continue;
    const ssize_t n = recv(r.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    const auto now = Clock::now();
    if (n <= 0) continue;
    const auto packet = ParsePacket(std::span(buffer.data(), static_cast<size_t>(n)));
    if (!packet || packet->Seq == 0 || packet->Seq >= r.rtts.size() || r.rtts[packet->Seq] >= 0) {
      continue;
    }
    r.rtts[packet->Seq] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              now - r.sentAt[packet->Seq]).count();
    r.order.push_back(packet->Seq);
    ++r.answered;
  }
}

std::string list(const auto& values) {
  std::string text = "[";
  for (const auto v : values) {
    if (text.size() > 1) text += ',';
    text += std::to_string(v);
  }
  text += ']';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  BenchArgs args = ParseBenchArgs(argc, argv);
  if (args.Help) {
    WriteStdout(Usage);
    return 0;
  }
  const std::string server = TakeText(args, "server", "127.0.0.1");
  const auto port = static_cast<uint16_t>(TakeNumber(args, "port", 0, 1, 65535));
  const auto count = static_cast<uint32_t>(TakeNumber(args, "count", 100, 1, 1'000'000));
  const double rate = TakeNumber(args, "rate", 10, 0.01, 1'000'000);
  const double waitMs = TakeNumber(args, "wait-ms", 1000, 0, 60'000);
  if (const std::string error = FinishBenchArgs(args); !error.empty() || port == 0) {
    WriteStderr(error.empty() ? "lorvane-floor-ping: --port is needed\n" : error);
    return 2;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  Run r;
  r.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (inet_pton(AF_INET, server.c_str(), &to.sin_addr) != 1 || r.fd < 0 ||
      connect(r.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    WriteStderr("lorvane-floor-ping: cannot reach " + server + "\n");
    return 1;
  }

  r.sentAt.assign(count + 1, Clock::time_point{});
  r.rtts.assign(count + 1, -1);
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
  const auto start = Clock::now();
  for (uint32_t seq = 1; seq <= count; ++seq) {
    const PacketBytes packet = NewPingPacket(PacketTypeUDP, seq);
    r.sentAt[seq] = Clock::now();
    send(r.fd, packet.data(), packet.size(), 0);
    receiveUntil(r, start + interval * seq, false);
  }
  receiveUntil(r, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(waitMs)),
               true);
  close(r.fd);

  WriteStdout("{\"sent\":" + std::to_string(count) + ",\"rtt_ns\":" +
              list(std::span(r.rtts).subspan(1)) + ",\"answer_order\":" + list(r.order) + "}\n");
  return 0;
}
