// The engine of lorvane-relay: forwards UDP datagrams and TCP streams between clients and a
// server on loopback, impairs them by an ImpairmentSettings schedule (probe datagrams are
// dropped, delayed and held back; TCP chunks are delayed in order) and records what it did,
// with the kernel's receive time stamps. Answers come back without delay. Linux only.
// One thread runs RunRelay; StopRelay may be called from any thread and from a signal
// handler.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "bench/impairment.h"
#include "bench/truth.h"
#include "platform/duration.h"

namespace lorvane {

struct RelaySettings {
  std::string ListenAddress = "127.0.0.1";  // IPv4 loopback only
  uint16_t UDPPort = 0;                     // 0: chosen by the system
  uint16_t TCPPort = 0;
  std::string ServerAddress = "127.0.0.1";  // IPv4 loopback only
  uint16_t ServerUDPPort = 0;               // 0: no UDP relaying
  uint16_t ServerTCPPort = 0;               // 0: no TCP relaying
  // Datagrams of exactly this length from the client follow the schedule, and answers of
  // this length are matched to them in order; others (a tool's handshake) pass at once.
  size_t ProbeSize = 64;
  ImpairmentSettings Impairment{};
  Duration MaxRunTime = std::chrono::minutes(10);  // RunRelay returns by then at the latest
};

// Owns the relay's sockets; closed when it goes. Not copyable.
struct Relay;
struct RelayDeleter {
  void operator()(Relay* relay) const;
};
using RelayPtr = std::unique_ptr<Relay, RelayDeleter>;

// Opens the listening sockets. Fails with a message on an address that is not IPv4
// loopback or a port that can't be bound.
std::expected<RelayPtr, std::string> OpenRelay(const RelaySettings& settings);

// The ports actually bound; 0 for a protocol that is not relayed.
uint16_t RelayUDPPort(const Relay& relay);
uint16_t RelayTCPPort(const Relay& relay);

// Relays until StopRelay is called or MaxRunTime has passed, then returns what it did.
// Probes still held at the end are recorded as never forwarded.
// REQUIRES: called once per relay.
RelayTruth RunRelay(Relay& relay);

// Makes RunRelay return soon. Async-signal-safe.
void StopRelay(Relay& relay);

}  // namespace lorvane
