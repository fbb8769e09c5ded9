// lorvane-relay: a loopback relay in front of an echo server that drops, delays and reorders
// probe datagrams and delays TCP chunks on a recorded schedule, and writes down what it did,
// so that a benchmark can hold each measuring tool's figures against the truth.
#include <csignal>
#include <cstdio>
#include <fstream>

#include "bench/bench_options.h"
#include "bench/relay.h"
#include "platform/console.h"

namespace {

using namespace lorvane;

constexpr const char* Usage =
    "Usage: lorvane-relay --server-udp-port=PORT and/or --server-tcp-port=PORT [options]\n"
    "Relays UDP and TCP between clients and an echo server on loopback, impairing the\n"
    "client's probe datagrams and TCP chunks on a schedule that follows from --random-start,\n"
    "and writes what it applied to the --truth file when it stops (SIGINT, SIGTERM or\n"
    "--max-seconds). Prints the ports it listens on as its first line.\n"
    "\n"
    "  --listen=ADDR            IPv4 loopback address to listen on (default 127.0.0.1)\n"
    "  --udp-port=PORT          UDP port to listen on (default 0: chosen by the system)\n"
    "  --tcp-port=PORT          TCP port to listen on (default 0: chosen by the system)\n"
    "  --server=ADDR            the echo server's IPv4 loopback address (default 127.0.0.1)\n"
    "  --server-udp-port=PORT   its UDP port; 0 relays no UDP (default 0)\n"
    "  --server-tcp-port=PORT   its TCP port; 0 relays no TCP (default 0)\n"
    "  --probe-size=BYTES       datagrams of this length follow the schedule (default 64)\n"
    "  --delay-ms=MS            delay of every probe datagram (default 0)\n"
    "  --jitter-ms=MS           plus or minus up to this much, evenly spread (default 0)\n"
    "  --loss-percent=P         probe datagrams dropped (default 0)\n"
    "  --reorder-percent=P      probe datagrams held back by --reorder-hold-ms (default 0)\n"
    "  --reorder-hold-ms=MS     extra delay of those (default 0)\n"
    "  --tcp-delay-ms=MS        delay of every TCP chunk from the client (default 0)\n"
    "  --tcp-jitter-ms=MS       plus or minus up to this much (default 0)\n"
    "  --random-start=N         the schedule's random start (default 1)\n"
    "  --truth=FILE             where to write the record (default: standard output)\n"
    "  --max-seconds=S          stop after this long at the latest (default 600)\n";

Relay* running = nullptr;

void onSignal(int) {
  if (running != nullptr) StopRelay(*running);
}

Duration millis(double ms) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace

int main(int argc, char** argv) {
  BenchArgs args = ParseBenchArgs(argc, argv);
  if (args.Help) {
    WriteStdout(Usage);
    return 0;
  }
  RelaySettings s;
  ImpairmentSettings& i = s.Impairment;
  s.ListenAddress = TakeText(args, "listen", s.ListenAddress);
  s.UDPPort = static_cast<uint16_t>(TakeNumber(args, "udp-port", 0, 0, 65535));
  s.TCPPort = static_cast<uint16_t>(TakeNumber(args, "tcp-port", 0, 0, 65535));
  s.ServerAddress = TakeText(args, "server", s.ServerAddress);
  s.ServerUDPPort = static_cast<uint16_t>(TakeNumber(args, "server-udp-port", 0, 0, 65535));
  s.ServerTCPPort = static_cast<uint16_t>(TakeNumber(args, "server-tcp-port", 0, 0, 65535));
  s.ProbeSize = static_cast<size_t>(TakeNumber(args, "probe-size", 64, 1, 65507));
  i.Delay = millis(TakeNumber(args, "delay-ms", 0, 0, 60'000));
  i.Jitter = millis(TakeNumber(args, "jitter-ms", 0, 0, 60'000));
  i.LossPercent = TakeNumber(args, "loss-percent", 0, 0, 100);
  i.ReorderPercent = TakeNumber(args, "reorder-percent", 0, 0, 100);
  i.ReorderHold = millis(TakeNumber(args, "reorder-hold-ms", 0, 0, 60'000));
  i.TCPDelay = millis(TakeNumber(args, "tcp-delay-ms", 0, 0, 60'000));
  i.TCPJitter = millis(TakeNumber(args, "tcp-jitter-ms", 0, 0, 60'000));
  i.RandomStart = static_cast<uint64_t>(TakeNumber(args, "random-start", 1, 0, 1e15));
  const std::string truthPath = TakeText(args, "truth", "-");
  s.MaxRunTime = std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(TakeNumber(args, "max-seconds", 600, 0.1, 86'400)));
  if (const std::string error = FinishBenchArgs(args); !error.empty()) {
    WriteStderr(error);
    return 2;
  }
  if (s.ServerUDPPort == 0 && s.ServerTCPPort == 0) {
    WriteStderr("lorvane-relay: give --server-udp-port, --server-tcp-port or both (see --help)\n");
    return 2;
  }

  auto relay = OpenRelay(s);
  if (!relay) {
    WriteStderr("lorvane-relay: " + relay.error() + "\n");
    return 1;
  }
  running = relay->get();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  WriteStdout("lorvane-relay: UDP " + s.ListenAddress + ":" +
              std::to_string(RelayUDPPort(**relay)) + ", TCP " + s.ListenAddress + ":" +
              std::to_string(RelayTCPPort(**relay)) + "\n");

  const RelayTruth truth = RunRelay(**relay);
  const std::string text = TruthJSON(truth);
  if (truthPath == "-") {
    WriteStdout(text);
  } else {
    std::ofstream out(truthPath, std::ios::binary);
    out << text;
    if (!out.flush()) {
      WriteStderr("lorvane-relay: cannot write " + truthPath + "\n");
      return 1;
    }
  }
  const TruthSummary udp = SummariseDatagrams(truth.Datagrams);
  WriteStderr("lorvane-relay: " + std::to_string(truth.Datagrams.size()) + " probe datagrams, " +
              std::to_string(udp.RoundTrips.Lost) + " without an answer, " +
              std::to_string(udp.RoundTrips.OutOfOrder) + " answered out of order; " +
              std::to_string(truth.Chunks.size()) + " TCP chunks\n");
  return 0;
}
