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

// Refills the bucket for the time since its last refill, capped at `burst`.
void refill(TokenBucket& bucket, double rate, double burst, SteadyTime now) {
  const double seconds = std::chrono::duration<double>(now - bucket.Refilled).count();
  bucket.Tokens = std::min(burst, bucket.Tokens + seconds * rate);
  bucket.Refilled = now;
}

bool take(TokenBucket& bucket, double rate, double burst, SteadyTime now) {
  refill(bucket, rate, burst, now);
  if (bucket.Tokens < 1) return false;
  bucket.Tokens -= 1;
  return true;
}

TokenBucket fullBucket(double burst, SteadyTime now) { return TokenBucket{burst, now}; }

void sweep(UDPRateLimiter& limiter, SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  for (auto it = limiter.PerAddress.begin(); it != limiter.PerAddress.end();) {
    refill(it->second, l.RatePerAddress, l.BurstPerAddress, now);
    it = it->second.Tokens >= l.BurstPerAddress ? limiter.PerAddress.erase(it) : std::next(it);
  }
  limiter.LastSweep = now;
}

TokenBucket& bucketFor(UDPRateLimiter& limiter, const asio::ip::address& source,
                       SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  if (auto it = limiter.PerAddress.find(source); it != limiter.PerAddress.end()) {
    return it->second;
  }
  if (limiter.PerAddress.size() >= l.MaxAddresses && now - limiter.LastSweep >= std::chrono::seconds(1)) {
    sweep(limiter, now);
  }
  if (limiter.PerAddress.size() >= l.MaxAddresses) return limiter.Shared;
  return limiter.PerAddress.emplace(source, fullBucket(l.BurstPerAddress, now)).first->second;
}

}  // namespace

RateVerdict AdmitAnswer(UDPRateLimiter& limiter, const asio::ip::address& source,
                        SteadyTime now) {
  const RateLimits& l = limiter.Limits;
  if (!limiter.Started) {
    limiter.Shared = fullBucket(l.BurstPerAddress, now);
    limiter.Global = fullBucket(l.Burst, now);
    limiter.LastSweep = now;
    limiter.Started = true;
  }
  if (!take(bucketFor(limiter, source, now), l.RatePerAddress, l.BurstPerAddress, now)) {
    return RateVerdict::OverAddressRate;
  }
  if (!take(limiter.Global, l.Rate, l.Burst, now)) return RateVerdict::OverGlobalRate;
  return RateVerdict::Answer;
}

asio::ip::address LimitKey(const asio::ip::address& address) {
  if (!address.is_v6()) return address;
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
  asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), uint8_t{0});
  return asio::ip::address_v6(bytes);
}

}  // namespace lorvane
