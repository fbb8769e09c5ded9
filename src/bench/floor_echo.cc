// lorvane-floor-echo: the least an echo server can do per datagram here, for the benchmark to
// hold lorvane-echo against. One thread, one blocking UDP socket; answers each probe packet
// with the same marked copy as lorvane-echo (no rate limits), one datagram per system call
// (--batch=1) or up to 64 per recvmmsg/sendmmsg (--batch=64). Stops on SIGINT or SIGTERM and
// prints its count in lorvane-echo's words. Linux only (recvmmsg, sendmmsg).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <span>
#include <string>

#include "bench/bench_options.h"
#include "echo/udp_policy.h"
#include "platform/console.h"

namespace {

using namespace lorvane;

constexpr const char* Usage =
    "Usage: lorvane-floor-echo [--listen=ADDR] [--port=PORT] [--batch=1|64] [--max-seconds=S]\n"
    "A minimal UDP echo server for probe packets (default 127.0.0.1, port 0: chosen by the\n"
    "system, batch 1, at most 600 s). Prints the address it listens on first.\n";

constexpr int MaxBatch = 64;
constexpr int SocketBufferBytes = 4 << 20;  // as lorvane-echo's

volatile std::sig_atomic_t stopping = 0;
void onSignal(int) { stopping = 1; }

struct Counts {
  uint64_t echoed = 0;
  uint64_t dropped = 0;
};

// Marks the datagram for its answer; false when it gets none.
bool answerable(std::span<uint8_t> data, const sockaddr_in& from) {
  if (ClassifyDatagram(data, ntohs(from.sin_port)) != DatagramVerdict::Answer) return false;
  MarkAnswer(data);
  return true;
}

void serveSingly(int fd, Counts& counts) {
  std::array<uint8_t, 2048> buffer{};
  while (!stopping) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) continue;  // the receive deadline or a signal: look at `stopping`
    const std::span<uint8_t> data(buffer.data(), static_cast<size_t>(n));
    if (!answerable(data, from)) {
      ++counts.dropped;
      continue;
    }
    sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
    ++counts.echoed;
  }
}

void serveBatched(int fd, int batch, Counts& counts) {
  static std::array<std::array<uint8_t, 2048>, MaxBatch> buffers{};
  std::array<sockaddr_in, MaxBatch> from{};
  std::array<iovec, MaxBatch> iov{};
  std::array<mmsghdr, MaxBatch> in{};
  std::array<mmsghdr, MaxBatch> out{};
  for (int i = 0; i < batch; ++i) {
    iov[i] = {buffers[i].data(), buffers[i].size()};
    in[i].msg_hdr.msg_name = &from[i];
    in[i].msg_hdr.msg_iov = &iov[i];
    in[i].msg_hdr.msg_iovlen = 1;
  }
  while (!stopping) {
    for (int i = 0; i < batch; ++i) {
      in[i].msg_hdr.msg_namelen = sizeof from[i];
      iov[i].iov_len = buffers[i].size();
    }
    const int got = recvmmsg(fd, in.data(), static_cast<unsigned>(batch), MSG_WAITFORONE, nullptr);
    if (got <= 0) continue;
    int answers = 0;
    for (int i = 0; i < got; ++i) {
      const std::span<uint8_t> data(buffers[i].data(), in[i].msg_len);
      if (!answerable(data, from[i])) {
        ++counts.dropped;
        continue;
      }
      out[answers] = in[i];
      out[answers].msg_hdr.msg_iov->iov_len = in[i].msg_len;
      ++answers;
    }
    for (int sent = 0; sent < answers;) {
      const int n = sendmmsg(fd, out.data() + sent, static_cast<unsigned>(answers - sent), 0);
      if (n <= 0) break;  // a full send queue: the rest are lost, as a busy server's would be
      sent += n;
      counts.echoed += static_cast<uint64_t>(n);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  BenchArgs args = ParseBenchArgs(argc, argv);
  if (args.Help) {
    WriteStdout(Usage);
    return 0;
  }
  const std::string listen = TakeText(args, "listen", "127.0.0.1");
  const auto port = static_cast<uint16_t>(TakeNumber(args, "port", 0, 0, 65535));
  const int batch = static_cast<int>(TakeNumber(args, "batch", 1, 1, MaxBatch));
  const double maxSeconds = TakeNumber(args, "max-seconds", 600, 0.1, 86'400);
  if (const std::string error = FinishBenchArgs(args); !error.empty()) {
    WriteStderr(error);
    return 2;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (inet_pton(AF_INET, listen.c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
    WriteStderr("lorvane-floor-echo: --listen wants an IPv4 loopback address\n");
    return 2;
  }
  const int bufferBytes = SocketBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
  // Wakes the blocking receive now and then, to look at the stop flag and the time limit.
  const timeval tick{0, 200'000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    WriteStderr("lorvane-floor-echo: cannot listen on " + listen + "\n");
    return 1;
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

  struct sigaction action {};
  action.sa_handler = onSignal;  // no SA_RESTART: a signal ends the receive under way
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
  alarm(static_cast<unsigned>(maxSeconds + 0.999));
  WriteStdout("lorvane-floor-echo: listening on UDP " + listen + ":" +
              std::to_string(ntohs(address.sin_port)) + ", batch " + std::to_string(batch) + "\n");

  Counts counts;
  if (batch == 1) {
    serveSingly(fd, counts);
  } else {
    serveBatched(fd, batch, counts);
  }
  close(fd);
  WriteStdout("UDP: " + std::to_string(counts.echoed) + " probes echoed; dropped " +
              std::to_string(counts.dropped) + " not probe packets\n");
  return 0;
}
