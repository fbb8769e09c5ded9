// What the echo server does with one UDP datagram before it answers: which datagrams are
// probe packets worth an answer, the mark that every answer carries, and the byte budgets
// that keep the server from becoming a traffic reflector and share it fairly. Plain values and free functions;
// a UDPRateLimiter belongs to one thread (the server's io_context), the rest is stateless.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include <asio/ip/address.hpp>

namespace lorvane {

// Largest datagram answered: an Ethernet payload. Longer ones are junk for our probes.
inline constexpr size_t MaxProbeDatagramSize = 1500;

// Every answer carries this mark in the probe packet's filler (bytes 20 to 63, which
// clients ignore), and a datagram that already carries it is never answered, so two echo
// servers pointed at each other can't keep a packet bouncing.
inline constexpr size_t EchoMarkOffset = 60;
inline constexpr std::array<uint8_t, 4> EchoMark = {'L', 'V', 'E', 'R'};

// Answers to privileged source ports are refused: those are services (DNS, NTP, ...), the
// usual victims of a reflected flood, never a probe's ephemeral port.
inline constexpr uint16_t LowestAnsweredPort = 1024;

enum class DatagramVerdict {
  Answer,
  NotProbe,    // shorter than 64 bytes, longer than 1,500, or without the magic "LVNE"
  Marked,      // an answer from an echo server
  LowPort,     // the source port is below 1024
};

// The verdict on a datagram as received, before any rate limit.
DatagramVerdict ClassifyDatagram(std::span<const uint8_t> data, uint16_t source_port);

// Writes EchoMark into a datagram that ClassifyDatagram answers; bytes 0 to 19 and the
// length stay as they are.
// REQUIRES: data.size() >= 64.
void MarkAnswer(std::span<uint8_t> data);

using SteadyTime = std::chrono::steady_clock::time_point;

// Answers are counted in bytes of UDP payload, so that a 1,500-byte answer costs 23 times a
// 64-byte one: what limits a reflected flood is the bandwidth it aims at a victim.
struct RateLimits {
  // 2.5 Mbit/s to one source address: about 4,900 answers of 64 bytes per second, an office
  // of 480 users at 10 probes per second behind one NAT address.
  double RatePerAddress = 312500;   // bytes per second
  double BurstPerAddress = 64000;   // bytes beyond that rate after a quiet spell
  double Rate = 3125000;            // bytes per second in total: 25 Mbit/s
  double Burst = 640000;            // bytes
  size_t MaxAddresses = 65536;      // source addresses tracked at once
};

// What the limiter remembers of one source address. Bytes are answer payload bytes.
struct SourceState {
  double Tokens = 0;       // the source's own allowance, up to BurstPerAddress
  double ShareTokens = 0;  // its fair share of the total, refilled at Rate / active sources
  SteadyTime Refilled{};
  int64_t Second = -1;     // the last second (since the limiter started) it was counted in
};

// Per-source-address state (keyed by LimitKey, never by port: a NAT office shares one
// address) and one global token bucket.
//
// Fair sharing: a source that has spent its fair share of the global rate (the global rate
// divided by the sources seen this second or the last) may take from the global bucket only
// while it holds more than half its burst; the lower half is kept for sources within their
// share. A few heavy sources, each under its own limit, thus can't starve the rest.
//
// The table never holds more than MaxAddresses entries: when it is full, entries whose
// allowance has refilled completely are dropped (forgetting them changes little), at most
// once a second; sources that still find no room share one entry. O(1) per datagram
// apart from that sweep.
struct UDPRateLimiter {
  RateLimits Limits{};
  std::unordered_map<asio::ip::address, SourceState> PerAddress{};
  SourceState Shared{};
  double GlobalTokens = 0;
  SteadyTime GlobalRefilled{};
  SteadyTime Started{};
  SteadyTime LastSweep{};
  int64_t Second = 0;            // the current second since Started
  int64_t SourcesThisSecond = 0;
  int64_t SourcesLastSecond = 0;
  bool Running = false;
};

enum class RateVerdict { Answer, OverAddressRate, OverGlobalRate };

// Charges an answer of `bytes` to the source's allowance and then to the global bucket. A
// datagram refused by its source's allowance takes nothing from the global one, so a
// single flooding source can't use up the global allowance that other clients need.
// REQUIRES: `now` never goes backwards between calls; bytes <= BurstPerAddress and
// bytes <= Burst / 2 (else it is never answered).
RateVerdict AdmitAnswer(UDPRateLimiter& limiter, const asio::ip::address& source, size_t bytes,
                        SteadyTime now);

// The address that per-address limits are kept by: an IPv4-mapped IPv6 address counts as
// its IPv4 address, and an IPv6 address by its /64 network, since a host or site picks its
// addresses freely within that network (as users behind one IPv4 NAT address count once).
asio::ip::address LimitKey(const asio::ip::address& address);

// The network that per-network limits are kept by: an IPv4 address's /24, an IPv6
// address's /48 (what one site is usually given); IPv4-mapped addresses count as IPv4.
asio::ip::address NetworkKey(const asio::ip::address& address);

}  // namespace lorvane
