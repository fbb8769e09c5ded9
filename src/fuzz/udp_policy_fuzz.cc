// The echo server's handling of a datagram before it answers: ClassifyDatagram and
// MarkAnswer on arbitrary datagrams and source ports, then LimitKey and the rate limiter
// over a stream of arrivals from arbitrary addresses at arbitrary times.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "echo/udp_policy.h"
#include "fuzz/fuzz_check.h"
#include "protocol/packet.h"

namespace {

using lorvane::DatagramVerdict;

void checkDatagram(std::vector<uint8_t> datagram, uint16_t port) {
  const DatagramVerdict verdict = lorvane::ClassifyDatagram(datagram, port);
  if (verdict != DatagramVerdict::Answer) return;
  // Only probe packets from unprivileged ports are answered.
  FUZZ_CHECK(datagram.size() >= lorvane::PacketSize &&
             datagram.size() <= lorvane::MaxProbeDatagramSize);
  FUZZ_CHECK(port >= lorvane::LowestAnsweredPort);
  const auto before = lorvane::ParsePacket(datagram);
  FUZZ_CHECK(before.has_value());
  // The answer keeps the length and bytes 0 to 19, and is never answered in turn.
  const std::vector<uint8_t> original = datagram;
  lorvane::MarkAnswer(datagram);
  FUZZ_CHECK(datagram.size() == original.size());
  FUZZ_CHECK(std::equal(original.begin(), original.begin() + 20, datagram.begin()));
  FUZZ_CHECK(lorvane::ClassifyDatagram(datagram, port) == DatagramVerdict::Marked);
  const auto after = lorvane::ParsePacket(datagram);
  FUZZ_CHECK(after && after->Seq == before->Seq && after->Timestamp == before->Timestamp);
}

asio::ip::address addressFrom(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) {
    asio::ip::address_v4::bytes_type b{};
    for (auto& x : b) x = in.ConsumeIntegral<uint8_t>();
    return asio::ip::address_v4(b);
  }
  asio::ip::address_v6::bytes_type b{};
  for (auto& x : b) x = in.ConsumeIntegral<uint8_t>();
  return asio::ip::address_v6(b);
}

void checkLimitKey(const asio::ip::address& address) {
  const asio::ip::address key = lorvane::LimitKey(address);
  FUZZ_CHECK(lorvane::LimitKey(key) == key);
  if (address.is_v4()) FUZZ_CHECK(key == address);
  if (address.is_v6() && address.to_v6().is_v4_mapped()) FUZZ_CHECK(key.is_v4());
  if (key.is_v6()) {
    const auto bytes = key.to_v6().to_bytes();
    FUZZ_CHECK(std::all_of(bytes.begin() + 8, bytes.end(), [](uint8_t b) { return b == 0; }));
  }
}

// Small limits, so that a short input reaches the burst and the full address table. Answers
// are charged by their size, from a probe's 64 bytes to the largest datagram answered.
void checkRateLimits(FuzzedDataProvider& in) {
  constexpr size_t kLargest = 1500;
  lorvane::UDPRateLimiter limiter;
  lorvane::RateLimits& l = limiter.Limits;
  l.RatePerAddress = in.ConsumeIntegralInRange<int>(1, 16) * 1000.0;
  l.BurstPerAddress = in.ConsumeIntegralInRange<int>(1, 16) * static_cast<double>(kLargest);
  l.Rate = in.ConsumeIntegralInRange<int>(1, 64) * 1000.0;
  l.Burst = in.ConsumeIntegralInRange<int>(2, 64) * static_cast<double>(kLargest);
  l.MaxAddresses = in.ConsumeIntegralInRange<size_t>(1, 8);
  const lorvane::SteadyTime start{std::chrono::hours(1)};
  lorvane::SteadyTime now = start;
  double answeredBytes = 0;
  while (in.remaining_bytes() > 0) {
    now += std::chrono::microseconds(in.ConsumeIntegralInRange<int64_t>(0, 300'000));
    const asio::ip::address source = addressFrom(in);
    const size_t bytes = in.ConsumeIntegralInRange<size_t>(64, kLargest);
    checkLimitKey(source);
    if (lorvane::AdmitAnswer(limiter, lorvane::LimitKey(source), bytes, now) ==
        lorvane::RateVerdict::Answer) {
      answeredBytes += static_cast<double>(bytes);
    }
    FUZZ_CHECK(limiter.PerAddress.size() <= l.MaxAddresses);
    // However the arrivals come, no more bytes go out than the global bucket allows.
    const double seconds = std::chrono::duration<double>(now - start).count();
    FUZZ_CHECK(answeredBytes <= l.Burst + l.Rate * seconds + 1e-6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint16_t port = in.ConsumeIntegral<uint16_t>();
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 1600);
  checkDatagram(in.ConsumeBytes<uint8_t>(length), port);
  checkRateLimits(in);
  return 0;
}
