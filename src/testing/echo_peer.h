// EchoPeer: a scripted echo server on a loopback address for the probe tests. It answers TCP
// or UDP probe packets as its script says (delays, drops, duplicates, reordering, silence,
// closing, malformed datagrams) and can act as a hostile server (resets, junk without end,
// forged or oversized echoes, floods) from a thread of its own. Create, use and destroy it from
// one thread; the probe under test talks to it only through the network.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/duration.h"
#include "protocol/packet.h"

namespace lorvane {

// One message the peer sends: the bytes of a packet it has received, optionally altered.
struct Echo {
  uint32_t of = 0;                    // Seq of the received packet whose bytes are sent
  std::optional<uint32_t> seq;        // written over the Seq field
  Duration timestampShift{0};         // added to the Timestamp field
  size_t size = PacketSize;           // fewer make a short echo, more (up to
                                      // MaxEchoSize) pad it with zero bytes
  bool wrongMagic = false;            // spoils the first byte of the magic
  bool garbled = false;               // every byte replaced by junk
};

// The largest echo the peer sends: the largest UDP payload over IPv4.
inline constexpr size_t MaxEchoSize = 65'507;

// Shorthands for scripts (designated initialisers would leave fields out, which the
// warnings refuse).
inline Echo EchoOf(uint32_t of) {
  Echo echo;
  echo.of = of;
  return echo;
}
inline Echo EchoOf(uint32_t of, uint32_t seq) {
  Echo echo = EchoOf(of);
  echo.seq = seq;
  return echo;
}
inline Echo Shortened(Echo echo, size_t size) {
  echo.size = size;
  return echo;
}
inline Echo Enlarged(Echo echo, size_t size) {
  echo.size = size;
  return echo;
}
inline Echo WithWrongMagic(Echo echo) {
  echo.wrongMagic = true;
  return echo;
}
inline Echo Restamped(Echo echo, Duration shift) {
  echo.timestampShift = shift;
  return echo;
}
inline Echo Garbled(Echo echo) {
  echo.garbled = true;
  return echo;
}

// What the peer does when the packet with a given Seq arrives: wait `delay`, then send
// `echoes` (over TCP, one after another on the stream). An empty list sends nothing.
struct Reply {
  Duration delay{0};
  std::vector<Echo> echoes;
};

struct PeerScript {
  static PeerScript Silent() {
    PeerScript script;
    script.silent = true;
    return script;
  }
  static PeerScript ClosingAfter(int64_t replies) {
    PeerScript script;
    script.closeAfter = replies;
    return script;
  }
  static PeerScript Replying(std::map<uint32_t, Reply> replies) {
    PeerScript script;
    script.replies = std::move(replies);
    return script;
  }
  static PeerScript ResettingOnAccept() {
    PeerScript script;
    script.resetOnAccept = true;
    return script;
  }
  static PeerScript StreamingJunk() {
    PeerScript script;
    script.junkStream = true;
    return script;
  }

  // Packets whose Seq is not listed are echoed at once, unchanged.
  std::map<uint32_t, Reply> replies;
  bool silent = false;     // receive everything, answer nothing
  int64_t closeAfter = -1; // TCP: close the connection after this many replies; -1 never
  bool resetOnAccept = false;  // TCP: reset every connection as soon as it is accepted
  bool junkStream = false;     // TCP: write junk without end from the accept on, echo nothing
};

enum class PeerTransport { TCP, UDP };

// How far above a scripted delay a loopback round trip may come out: tight in a plain
// build, loose under the sanitizers and Wine, which slow every step down.
inline constexpr Duration LoopbackSlack = std::chrono::milliseconds(LORVANE_LOOPBACK_SLACK_MS);

// Over TCP the peer serves one connection at a time and handles its packets in order: a
// delayed reply holds back the replies after it, as a real echo server's stream would.
// Over UDP each reply is scheduled on its own when its packet arrives.
class EchoPeer {
 public:
  // `host` is a loopback literal ("127.0.0.1" or "::1"); the port is chosen by the system.
  EchoPeer(PeerTransport transport, const std::string& host, PeerScript script);
  ~EchoPeer();  // stops the peer and joins its thread
  EchoPeer(const EchoPeer&) = delete;
  EchoPeer& operator=(const EchoPeer&) = delete;

  // 0 when the peer could not be set up.
  uint16_t Port() const { return port_; }

  struct State;  // defined in the .cc

 private:
  std::unique_ptr<State> state_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace lorvane
