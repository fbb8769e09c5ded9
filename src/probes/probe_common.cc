#include "probes/probe_common.h"

#include <algorithm>

#include "platform/error_text.h"
#include "protocol/packet.h"

namespace lorvane {

namespace {

constexpr int64_t kMaxPort = 65535;
constexpr const char* kInvalidPort = "invalid port";

template <typename Protocol>
std::expected<typename asio::ip::basic_resolver<Protocol>::results_type, std::string> resolve(
    asio::io_context& io, const std::string& host, int64_t port) {
  if (port < 0 || port > kMaxPort) return std::unexpected(std::string(kInvalidPort));
  asio::ip::basic_resolver<Protocol> resolver(io);
  std::error_code ec;
  // Without address_configured: a literal such as ::1 resolves on a host without IPv6 routes.
  auto results = resolver.resolve(host, std::to_string(port),
                                  asio::ip::resolver_base::numeric_service, ec);
  if (ec) return std::unexpected(ErrorMessage(ec));
  if (results.empty()) return std::unexpected(ErrorMessage(asio::error::host_not_found));
  return results;
}

}  // namespace

ProbeClock::time_point DeadlineAfter(Duration timeout) {
  const auto now = ProbeClock::now();
  if (timeout > ProbeClock::time_point::max() - now) return ProbeClock::time_point::max();
  return now + timeout;
}

Pacing NormalisePacing(int64_t count, int64_t rate) {
  if (count <= 0) count = DefaultPacketCount;
  if (rate <= 0) rate = DefaultPacketRate;
  return Pacing{count, Duration(1'000'000'000 / rate)};
}

ProbeClock::time_point NextDue(ProbeClock::time_point due, ProbeClock::time_point started,
                               Duration interval) {
  const Duration late = started - due;
  if (late > std::min(LateStart, interval / 2)) return started + interval;
  return due + interval;
}

std::string AddressText(const std::string& host, int64_t port) {
  return host + ":" + std::to_string(port);
}

std::expected<asio::ip::tcp::resolver::results_type, std::string> ResolveTCP(
    asio::io_context& io, const std::string& host, int64_t port) {
  return resolve<asio::ip::tcp>(io, host, port);
}

std::expected<asio::ip::udp::resolver::results_type, std::string> ResolveUDP(
    asio::io_context& io, const std::string& host, int64_t port) {
  return resolve<asio::ip::udp>(io, host, port);
}

bool IsEchoOf(std::span<const uint8_t> echo, uint32_t seq, int64_t timestamp) {
  const auto packet = ParsePacket(echo);
  return packet && packet->Seq == seq && packet->Timestamp == timestamp;
}

Stats FailedSetup(const std::string& protocol, int64_t count, std::string message) {
  Stats stats = CalculateStats(protocol, count, {});
  stats.VerdictMsg = std::move(message);
  return stats;
}

}  // namespace lorvane
