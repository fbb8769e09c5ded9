#include "echo/receive_window.h"

namespace lorvane {

namespace {

constexpr EchoStamp kOnlyItself{0, 1, 1};

bool over(const ReceiveWindows& windows, const FlowWindow& flow, SteadyTime now) {
  return now - flow.LastSeen >= windows.FlowIdle;
}

void sweep(ReceiveWindows& windows, SteadyTime now) {
  std::erase_if(windows.Flows, [&](const auto& entry) { return over(windows, entry.second, now); });
  windows.LastSweep = now;
}

}  // namespace

EchoStamp RecordReceipt(ReceiveWindows& windows, const asio::ip::udp::endpoint& from,
                        uint32_t seq, SteadyTime now) {
  auto it = windows.Flows.find(from);
  if (it == windows.Flows.end()) {
    if (windows.Flows.size() >= windows.MaxFlows &&
        now - windows.LastSweep >= std::chrono::seconds(1)) {
      sweep(windows, now);
    }
    if (windows.Flows.size() >= windows.MaxFlows) return kOnlyItself;
    it = windows.Flows.emplace(from, FlowWindow{seq, 0, now}).first;
  } else if (over(windows, it->second, now)) {
    it->second = FlowWindow{seq, 0, now};
  }
  FlowWindow& flow = it->second;
  flow.LastSeen = now;
  if (seq >= flow.Highest) {
    const uint32_t shift = seq - flow.Highest;
    flow.Seen = shift >= 64 ? 0 : flow.Seen << shift;
    flow.Seen |= 1;
    flow.Highest = seq;
    return {0, flow.Seen, StampWindowMaxBits};
  }
  // A packet that others overtook: what is known ends at it, with fewer bits.
  const uint32_t back = flow.Highest - seq;
  if (back >= 64) return kOnlyItself;
  flow.Seen |= uint64_t{1} << back;
  return {0, flow.Seen >> back, StampWindowMaxBits - static_cast<int>(back)};
}

}  // namespace lorvane
