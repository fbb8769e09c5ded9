// Pieces the TCP and UDP echo probes share: the normalised packet count and pacing, the
// address text of their messages, name resolution and the record of a failed set-up.
// Stateless and thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/basic_resolver.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

#include "platform/duration.h"
#include "metrics/stats.h"

namespace lorvane {

using ProbeClock = std::chrono::steady_clock;

inline constexpr int64_t DefaultPacketCount = 100;
inline constexpr int64_t DefaultPacketRate = 10;  // packets per second

struct Pacing {
  int64_t count = 0;    // packets to send, at least 1
  Duration interval{0}; // from one packet's start to the next one's; 0 above 1e9 per second
};

// now + timeout on the probe clock; a timeout too long for the clock gives its last moment
// instead of a time point in the past.
ProbeClock::time_point DeadlineAfter(Duration timeout);

// count <= 0 becomes 100 and rate <= 0 becomes 10; the interval is 1e9 ns / rate, truncated.
Pacing NormalisePacing(int64_t count, int64_t rate);

// A packet that starts later than this after its due time moves the schedule on (at most
// half an interval is taken for it).
inline constexpr Duration LateStart = std::chrono::milliseconds(1);

// When the packet after one that was due at `due` and started at `started` is due. Packets
// are due one interval apart, so that a wake-up that comes a little late shortens the next
// wait instead of lengthening every interval; a packet that started more than LateStart
// late (a stalled thread) starts a new schedule one interval after its own start, so that a
// stall is never made up by a burst.
ProbeClock::time_point NextDue(ProbeClock::time_point due, ProbeClock::time_point started,
                               Duration interval);

// "host:port" exactly as the messages show it; an IPv6 literal gets no brackets.
std::string AddressText(const std::string& host, int64_t port);

// Resolves host and port separately, so that an IPv6 literal needs no brackets. The error is
// the message for the user.
std::expected<asio::ip::tcp::resolver::results_type, std::string> ResolveTCP(
    asio::io_context& io, const std::string& host, int64_t port);
std::expected<asio::ip::udp::resolver::results_type, std::string> ResolveUDP(
    asio::io_context& io, const std::string& host, int64_t port);

// True when `echo` is the echo of the packet numbered `seq` stamped `timestamp`: it parses
// as a packet and carries that sequence number and time stamp exactly. Anything else is not
// our echo, whatever a peer meant by it.
bool IsEchoOf(std::span<const uint8_t> echo, uint32_t seq, int64_t timestamp);

// The record of a probe whose set-up failed: every packet lost, `message` as the verdict text.
Stats FailedSetup(const std::string& protocol, int64_t count, std::string message);

}  // namespace lorvane
