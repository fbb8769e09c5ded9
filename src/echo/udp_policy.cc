#include "echo/udp_policy.h"

#include <algorithm>

#include "protocol/packet.h"

namespace lorvane {

DatagramVerdict ClassifyDatagram(std::span<const uint8_t> data, uint16_t source_port) {
  if (data.size() < PacketSize || data.size() > MaxProbeDatagramSize) {
    return DatagramVerdict::NotProbe;
  }
  if (!std::equal(Magic.begin(), Magic.end(), data.begin())) return DatagramVerdict::NotProbe;
  if (std::equal(EchoMark.begin(), EchoMark.end(), data.begin() + EchoMarkOffset)) {
    return DatagramVerdict::Marked;
  }
  if (source_port < LowestAnsweredPort) return DatagramVerdict::LowPort;
  return DatagramVerdict::Answer;
}

void MarkAnswer(std::span<uint8_t> data) {
  std::copy(EchoMark.begin(), EchoMark.end(), data.begin() + EchoMarkOffset);
}

namespace {

double seconds(SteadyTime from, SteadyTime to) {
  return std::chrono::duration<double>(to - from).count();
}

// The part of the global burst kept for sources within their fair share.
double reserve(const RateLimits& l) { return l.Burst / 2; }

int64_t activeSources(const UDPRateLimiter& limiter) {
  return std::max<int64_t>({1, limiter.SourcesThisSecond, limiter.SourcesLastSecond});
}

// A source's fair-share allowance holds at most its part of the reserve (so that sources
// within their share can't together drain more than the reserve at once), but always one
// largest answer, and never more than the source's own burst.
double shareCap(const UDPRateLimiter& limiter) {
  const RateLimits& l = limiter.Limits;
  const double part = reserve(l) / static_cast<double>(activeSources(limiter));
  return std::min(l.BurstPerAddress, std::max(part, static_cast<double>(MaxProbeDatagramSize)));
}

void refill(const UDPRateLimiter& limiter, SourceState& source, SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  const double elapsed = seconds(source.Refilled, now);
  const double share = l.Rate / static_cast<double>(activeSources(limiter));
  source.Tokens = std::min(l.BurstPerAddress, source.Tokens + elapsed * l.RatePerAddress);
  source.ShareTokens = std::min(shareCap(limiter), source.ShareTokens + elapsed * share);
  source.Refilled = now;
}

// A new source starts with its whole own burst, but with only two largest answers of fair
// share: many sources appearing at once must not drain the reserve.
SourceState newSource(const UDPRateLimiter& limiter, SteadyTime now) {
  const double share = std::min(shareCap(limiter), 2.0 * MaxProbeDatagramSize);
  return SourceState{limiter.Limits.BurstPerAddress, share, now, -1};
}

void sweep(UDPRateLimiter& limiter, SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  for (auto it = limiter.PerAddress.begin(); it != limiter.PerAddress.end();) {
    refill(limiter, it->second, now);
    it = it->second.Tokens >= l.BurstPerAddress ? limiter.PerAddress.erase(it) : std::next(it);
  }
  limiter.LastSweep = now;
}

SourceState& stateFor(UDPRateLimiter& limiter, const asio::ip::address& source,
                      SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  if (auto it = limiter.PerAddress.find(source); it != limiter.PerAddress.end()) {
    return it->second;
  }
  if (limiter.PerAddress.size() >= l.MaxAddresses &&
      now - limiter.LastSweep >= std::chrono::seconds(1)) {
    sweep(limiter, now);
  }
  if (limiter.PerAddress.size() >= l.MaxAddresses) return limiter.Shared;
  return limiter.PerAddress.emplace(source, newSource(limiter, now)).first->second;
}

// Counts the distinct sources seen in the current second; the previous second's count
// stays for the next second, so the count never drops to zero between two datagrams.
void countSource(UDPRateLimiter& limiter, SourceState& source, SteadyTime now) {
  const auto second =
      std::chrono::duration_cast<std::chrono::seconds>(now - limiter.Started).count();
  if (second != limiter.Second) {
    limiter.SourcesLastSecond = second == limiter.Second + 1 ? limiter.SourcesThisSecond : 0;
    limiter.SourcesThisSecond = 0;
    limiter.Second = second;
  }
  if (source.Second != second) {
    source.Second = second;
    ++limiter.SourcesThisSecond;
  }
}

}  // namespace

RateVerdict AdmitAnswer(UDPRateLimiter& limiter, const asio::ip::address& source, size_t bytes,
                        SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  if (!limiter.Running) {
    limiter.Shared = newSource(limiter, now);
    limiter.GlobalTokens = l.Burst;
    limiter.GlobalRefilled = now;
    limiter.Started = now;
    limiter.LastSweep = now;
    limiter.Running = true;
  }
  SourceState& s = stateFor(limiter, source, now);
  countSource(limiter, s, now);
  refill(limiter, s, now);
  const double cost = static_cast<double>(bytes);
  if (s.Tokens < cost) return RateVerdict::OverAddressRate;

  limiter.GlobalTokens =
      std::min(l.Burst, limiter.GlobalTokens + seconds(limiter.GlobalRefilled, now) * l.Rate);
  limiter.GlobalRefilled = now;
  const bool within_share = s.ShareTokens >= cost;
  const double floor = within_share ? 0 : reserve(l);
  if (limiter.GlobalTokens - cost < floor) return RateVerdict::OverGlobalRate;
  limiter.GlobalTokens -= cost;
  s.Tokens -= cost;
  if (within_share) s.ShareTokens -= cost;
  return RateVerdict::Answer;
}

namespace {

// The address with every bit after the first `v4_bits` (IPv4) or `v6_bits` (IPv6) cleared;
// an IPv4-mapped IPv6 address counts as its IPv4 address.
asio::ip::address prefix(const asio::ip::address& address, int v4_bits, int v6_bits) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return prefix(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()), v4_bits,
                  v6_bits);
  }
  if (address.is_v4()) {
    const uint32_t mask = v4_bits == 0 ? 0 : ~uint32_t{0} << (32 - v4_bits);
    return asio::ip::address_v4(address.to_v4().to_uint() & mask);
  }
  asio::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
  std::fill(bytes.begin() + v6_bits / 8, bytes.end(), uint8_t{0});
  return asio::ip::address_v6(bytes);
}

}  // namespace

asio::ip::address LimitKey(const asio::ip::address& address) { return prefix(address, 32, 64); }

asio::ip::address NetworkKey(const asio::ip::address& address) {
  return prefix(address, 24, 48);
}

}  // namespace lorvane
