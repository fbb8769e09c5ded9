#include "metrics/directions.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "metrics/stats.h"

namespace lorvane {

namespace {

// a - b, held at Duration's limits: a stamp is outside input and may be anything.
Duration saturatingDifference(int64_t a, int64_t b) {
  __extension__ typedef __int128 Wide;
  const Wide d = Wide(a) - b;
  const Wide lo = std::numeric_limits<int64_t>::min();
  const Wide hi = std::numeric_limits<int64_t>::max();
  return Duration(static_cast<int64_t>(std::clamp(d, lo, hi)));
}

// What the later answers say about lost packet `index` (0-based): received, not, or nothing.
std::optional<bool> serverReceived(std::span<const EchoRecord> packets, size_t index) {
  std::optional<bool> verdict;
  const size_t last = std::min(packets.size(), index + StampWindowMaxBits);
  for (size_t later = index + 1; later < last; ++later) {
    const EchoRecord& p = packets[later];
    if (p.Echoes == 0 || !p.Stamp) continue;
    const auto said = StampSaysReceived(*p.Stamp, static_cast<uint32_t>(later + 1),
                                        static_cast<uint32_t>(index + 1));
    if (said == true) return true;  // it arrived, perhaps after answers that said otherwise
    if (said == false) verdict = false;
  }
  return verdict;
}

}  // namespace

UDPDirections SplitByDirection(std::span<const EchoRecord> packets) {
  UDPDirections d;
  d.Sent = static_cast<int64_t>(packets.size());
  std::vector<Duration> to_server;
  std::vector<Duration> from_server;
  for (const EchoRecord& p : packets) {
    if (p.Echoes > 1) d.Duplicates += p.Echoes - 1;
    if (p.Echoes > 0) ++d.Answered;
    if (p.Echoes == 0 || !p.Stamp) continue;
    d.Stamped = true;
    const Duration there = saturatingDifference(p.Stamp->Received, p.SentStamp);
    to_server.push_back(there);
    from_server.push_back(saturatingDifference(p.RTT.count(), there.count()));
  }
  for (size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].Echoes > 0) continue;
    const auto received = d.Stamped ? serverReceived(packets, i) : std::nullopt;
    if (!received) {
      ++d.LostUnknown;
    } else if (*received) {
      ++d.LostFromServer;
    } else {
      ++d.LostToServer;
    }
  }
  d.JitterToServer = JitterOf(to_server);
  d.JitterFromServer = JitterOf(from_server);
  return d;
}

}  // namespace lorvane
