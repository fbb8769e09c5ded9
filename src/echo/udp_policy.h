// What the echo server does with one UDP datagram before it answers: which datagrams are
// probe packets worth an answer, the mark that every answer carries, and the token buckets
// that keep the server from becoming a traffic reflector. Plain values and free functions;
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

struct TokenBucket {
  double Tokens = 0;
  SteadyTime Refilled{};
};

struct RateLimits {
  double RatePerAddress = 5000;   // answers per second to one source address
  double BurstPerAddress = 1000;  // answers beyond that rate after a quiet spell
  double Rate = 50000;            // answers per second in total
  double Burst = 10000;
  size_t MaxAddresses = 65536;    // source addresses tracked at once
};

// Per-source-address buckets (keyed by LimitKey, never by port: a NAT office shares one
// address)
// and one global bucket. The table never holds more than MaxAddresses entries: when it is
// full, entries whose bucket has refilled completely are dropped (forgetting them changes
// nothing), at most once a second; sources that still find no room share one bucket.
struct UDPRateLimiter {
  RateLimits Limits{};
  std::unordered_map<asio::ip::address, TokenBucket> PerAddress{};
  TokenBucket Shared{};
  TokenBucket Global{};
  SteadyTime LastSweep{};
  bool Started = false;
};

enum class RateVerdict { Answer, OverAddressRate, OverGlobalRate };

// Takes one token from the source's bucket and then one from the global bucket. A datagram
// refused by its source's bucket takes nothing from the global one, so a single flooding
// source can't use up the global allowance that other clients need.
// REQUIRES: `now` never goes backwards between calls.
RateVerdict AdmitAnswer(UDPRateLimiter& limiter, const asio::ip::address& source,
                        SteadyTime now);

// The address that per-address limits are kept by: an IPv4-mapped IPv6 address counts as
// its IPv4 address, and an IPv6 address by its /64 network, since a host or site picks its
// addresses freely within that network (as users behind one IPv4 NAT address count once).
asio::ip::address LimitKey(const asio::ip::address& address);

}  // namespace lorvane
