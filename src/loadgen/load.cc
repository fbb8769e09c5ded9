#include "loadgen/load.h"

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <cmath>
#include <memory>

#include "echo/udp_policy.h"
#include "protocol/packet.h"

namespace lorvane {

namespace {

using asio::ip::udp;
using std::chrono::steady_clock;

constexpr int64_t FloodOwner = -1;
// Sends per timer wake-up at most, so that answers are read in between even when the
// sender falls behind its schedule.
constexpr uint64_t SendBatch = 256;
constexpr int ReceiveBatch = 64;

struct Endpoint {
  udp::socket Socket;
  int64_t Owner;  // the client's index, or FloodOwner
  std::array<uint8_t, 2048> Buffer{};
};

// One paced stream of datagrams: `Total` sends, evenly spaced `Gap` nanoseconds apart.
struct Stream {
  uint64_t Total = 0;
  uint64_t Next = 0;
  double Gap = 0;

  SteadyTime Due(SteadyTime start) const {
    return start + Duration(static_cast<int64_t>(static_cast<double>(Next) * Gap));
  }
  bool Done() const { return Next >= Total; }
};

Stream makeStream(double per_second, Duration length) {
  if (per_second <= 0) return {};
  const double seconds = std::chrono::duration<double>(length).count();
  return Stream{static_cast<uint64_t>(std::llround(per_second * seconds)), 0, 1e9 / per_second};
}

struct Run {
  const LoadSettings& Settings;
  asio::io_context Io{1};
  asio::steady_timer Timer{Io};
  udp::endpoint Target{};
  std::vector<std::unique_ptr<Endpoint>> Clients{};
  std::vector<std::unique_ptr<Endpoint>> Floods{};
  std::vector<uint8_t> FloodProbe{};
  SteadyTime Start{};
  Stream Probes{};
  Stream Junk{};
  Stream FloodProbes{};
  std::vector<uint8_t> Answered{};  // by the probe's number
  std::vector<Duration> RoundTrips{};
  LoadResult Result{};
};

int64_t steadyNanos() { return steady_clock::now().time_since_epoch().count(); }

void send(Run& r, Endpoint& e, std::span<const uint8_t> data) {
  std::error_code ec;
  e.Socket.send_to(asio::buffer(data.data(), data.size()), r.Target, 0, ec);
  if (ec) ++r.Result.SendErrors;
}

// The client's own timestamp is steady-clock time: only this process reads it back.
PacketBytes probeBytes(uint32_t seq) {
  return Packet{.Version = PacketVersion, .Type = PacketTypeUDP, .Seq = seq,
                .Timestamp = steadyNanos()}
      .Encode();
}

void onAnswer(Run& r, Endpoint& e, size_t n) {
  const std::span<const uint8_t> data(e.Buffer.data(), n);
  const auto packet = ParsePacket(data);
  const bool marked = n >= PacketSize && std::equal(EchoMark.begin(), EchoMark.end(),
                                                    data.begin() + EchoMarkOffset);
  if (e.Owner == FloodOwner) {
    if (packet) {
      ++r.Result.FloodAnswered;
      r.Result.FloodAnsweredBytes += n;
    }
    return;
  }
  const uint64_t number = packet ? packet->Seq : 0;
  const uint64_t clients = static_cast<uint64_t>(r.Settings.Clients);
  if (!packet || n != PacketSize || !marked || number >= r.Probes.Next ||
      number % clients != static_cast<uint64_t>(e.Owner)) {
    ++r.Result.Malformed;
    return;
  }
  if (r.Answered[number]) {
    ++r.Result.Duplicates;
    return;
  }
  r.Answered[number] = 1;
  ++r.Result.Echoed;
  r.RoundTrips.push_back(Duration(steadyNanos() - packet->Timestamp));
}

void receive(Run& r, Endpoint& e) {
  e.Socket.async_receive(asio::buffer(e.Buffer), [&r, &e](const std::error_code& ec, size_t n) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) onAnswer(r, e, n);
    for (int i = 0; i < ReceiveBatch; ++i) {
      std::error_code more;
      const size_t m = e.Socket.receive(asio::buffer(e.Buffer), 0, more);
      if (more) break;
      onAnswer(r, e, m);
    }
    receive(r, e);
  });
}

void tick(Run& r) {
  const SteadyTime now = steady_clock::now();
  const uint64_t clients = static_cast<uint64_t>(r.Settings.Clients);
  uint64_t sent = 0;
  for (; sent < SendBatch && !r.Probes.Done() && r.Probes.Due(r.Start) <= now; ++sent) {
    const uint64_t number = r.Probes.Next++;
    send(r, *r.Clients[number % clients], probeBytes(static_cast<uint32_t>(number)));
  }
  static const std::array<uint8_t, PacketSize> junk = [] {
    std::array<uint8_t, PacketSize> bytes{};
    bytes.fill(0xEE);
    return bytes;
  }();
  const size_t floods = r.Floods.size();
  for (; sent < SendBatch && !r.Junk.Done() && r.Junk.Due(r.Start) <= now; ++sent) {
    send(r, *r.Floods[r.Junk.Next++ % floods], junk);
  }
  for (; sent < SendBatch && !r.FloodProbes.Done() && r.FloodProbes.Due(r.Start) <= now; ++sent) {
    const uint64_t number = r.FloodProbes.Next++;
    const PacketBytes head = probeBytes(static_cast<uint32_t>(number));
    std::copy(head.begin(), head.end(), r.FloodProbe.begin());
    send(r, *r.Floods[number % floods], r.FloodProbe);
  }

  SteadyTime next = SteadyTime::max();
  for (const Stream* s : {&r.Probes, &r.Junk, &r.FloodProbes}) {
    if (!s->Done()) next = std::min(next, s->Due(r.Start));
  }
  if (next == SteadyTime::max()) {
    r.Result.Sending = now - r.Start;
    r.Timer.expires_after(r.Settings.Grace);
    r.Timer.async_wait([&r](const std::error_code&) { r.Io.stop(); });
    return;
  }
  r.Timer.expires_at(sent == SendBatch ? now : next);
  r.Timer.async_wait([&r](const std::error_code& ec) {
    if (!ec) tick(r);
  });
}

std::expected<std::unique_ptr<Endpoint>, std::string> openEndpoint(Run& r,
                                                                    const std::string& source,
                                                                    int64_t owner) {
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(source, ec);
  if (ec) return std::unexpected("'" + source + "' is not an IP address");
  auto e = std::make_unique<Endpoint>(Endpoint{udp::socket(r.Io), owner});
  e->Socket.open(r.Target.protocol(), ec);
  if (!ec) e->Socket.bind(udp::endpoint(address, 0), ec);
  if (!ec) e->Socket.non_blocking(true, ec);
  if (ec) return std::unexpected("cannot open a UDP socket on " + source + ": " + ec.message());
  std::error_code ignored;
  e->Socket.set_option(asio::socket_base::receive_buffer_size(1 << 20), ignored);
  return e;
}

}  // namespace

Duration Percentile(const std::vector<Duration>& sorted, double fraction) {
  if (sorted.empty()) return Duration(0);
  const double rank = std::ceil(fraction * static_cast<double>(sorted.size()));
  const size_t index = static_cast<size_t>(std::max(rank, 1.0)) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

std::expected<LoadResult, std::string> RunLoad(const LoadSettings& settings) {
  Run r{.Settings = settings};
  std::error_code ec;
  r.Target = udp::endpoint(asio::ip::make_address(settings.Server, ec), settings.Port);
  if (ec || settings.Clients <= 0 || settings.Sources.empty()) {
    return std::unexpected("needs a server IP address, at least one client and one source address");
  }
  for (int64_t i = 0; i < settings.Clients; ++i) {
    const std::string& source = settings.Sources[static_cast<size_t>(i) % settings.Sources.size()];
    auto client = openEndpoint(r, source, i);
    if (!client) return std::unexpected(client.error());
    r.Clients.push_back(std::move(*client));
  }
  r.Probes = makeStream(settings.Rate * static_cast<double>(settings.Clients), settings.Length);
  r.Junk = makeStream(settings.FloodJunkRate, settings.Length);
  r.FloodProbes = makeStream(settings.FloodProbeRate, settings.Length);
  if (!r.Junk.Done() || !r.FloodProbes.Done()) {
    if (settings.FloodSources.empty()) {
      return std::unexpected("a flood needs at least one source address");
    }
    for (const std::string& source : settings.FloodSources) {
      auto flood = openEndpoint(r, source, FloodOwner);
      if (!flood) return std::unexpected(flood.error());
      r.Floods.push_back(std::move(*flood));
      receive(r, *r.Floods.back());
    }
    r.FloodProbe.assign(std::clamp(settings.FloodProbeSize, PacketSize, MaxProbeDatagramSize),
                        0x5A);
  }
  r.Answered.assign(r.Probes.Total, 0);
  r.RoundTrips.reserve(r.Probes.Total);
  for (auto& c : r.Clients) receive(r, *c);

  r.Start = steady_clock::now();
  tick(r);
  r.Io.run();

  LoadResult& out = r.Result;
  out.Sent = r.Probes.Next;
  out.FloodSent = r.Junk.Next + r.FloodProbes.Next;
  out.EchoesPerSecond = static_cast<double>(out.Echoed) /
                        std::chrono::duration<double>(std::max(out.Sending, settings.Length)).count();
  std::sort(r.RoundTrips.begin(), r.RoundTrips.end());
  out.P50 = Percentile(r.RoundTrips, 0.50);
  out.P99 = Percentile(r.RoundTrips, 0.99);
  out.Max = r.RoundTrips.empty() ? Duration(0) : r.RoundTrips.back();
  return out;
}

}  // namespace lorvane
