#include "echo/receive_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

using asio::ip::udp;
using std::chrono::seconds;

const udp::endpoint kClient(asio::ip::make_address("127.0.0.1"), 40000);
const SteadyTime kStart{seconds(1000)};

struct Window {
  uint64_t bits;
  int known;
  bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << std::hex << w.bits << std::dec << "/" << w.known;
}

TEST(RecordReceipt, WindowEndsAtEachPacketAndRemembersTheFlowsRecentNumbers) {
  struct Case {
    const char* name;
    std::vector<uint32_t> arrivals;
    Window last;  // the window of the last arrival's answer
  };
  const Case cases[] = {
      {"first packet", {1}, {0b1, 64}},
      {"in order", {1, 2, 3}, {0b111, 64}},
      {"2 never came", {1, 3}, {0b101, 64}},
      {"first seen is 5", {5}, {0b1, 64}},
      {"a duplicate", {1, 2, 2}, {0b11, 64}},
      // 2 overtaken by 3: its answer knows 63 bits, ending at 2.
      {"late packet", {1, 3, 2}, {0b11, 63}},
      {"late packet seen by the next", {1, 3, 2, 4}, {0b1111, 64}},
      {"64 back is forgotten", {1, 65}, {0b1, 64}},
      {"63 back is still known", {2, 65}, {(uint64_t{1} << 63) | 1, 64}},
      {"too late to place", {1, 70, 2}, {0b1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveWindows windows;
    EchoStamp stamp;
    for (uint32_t seq : c.arrivals) stamp = RecordReceipt(windows, kClient, seq, kStart);
    EXPECT_EQ((Window{stamp.Window, stamp.WindowBits}), c.last);
  }
}

TEST(RecordReceipt, FlowsAreApartAndAnIdleFlowStartsAfresh) {
  ReceiveWindows windows;
  const udp::endpoint other_port(kClient.address(), 40001);
  RecordReceipt(windows, kClient, 1, kStart);
  RecordReceipt(windows, kClient, 2, kStart);
  EXPECT_EQ(RecordReceipt(windows, other_port, 3, kStart).Window, 0b1u);
  // A new run from the same port after a quiet spell begins again at 1.
  const EchoStamp again = RecordReceipt(windows, kClient, 1, kStart + windows.FlowIdle);
  EXPECT_EQ((Window{again.Window, again.WindowBits}), (Window{0b1, 64}));
}

TEST(RecordReceipt, AFullTableDropsFlowsThatAreOverOrAnswersWithOneBit) {
  ReceiveWindows windows{.MaxFlows = 2};
  const auto from = [](uint16_t port) { return udp::endpoint(kClient.address(), port); };
  RecordReceipt(windows, from(1), 1, kStart);
  RecordReceipt(windows, from(2), 1, kStart + seconds(5));
  const EchoStamp refused = RecordReceipt(windows, from(3), 2, kStart + seconds(6));
  EXPECT_EQ((Window{refused.Window, refused.WindowBits}), (Window{0b1, 1}));
  EXPECT_EQ(windows.Flows.size(), 2u);
  // Flow 1 has been silent for FlowIdle: it makes room.
  RecordReceipt(windows, from(3), 1, kStart + seconds(10));
  const EchoStamp admitted = RecordReceipt(windows, from(3), 2, kStart + seconds(10));
  EXPECT_EQ((Window{admitted.Window, admitted.WindowBits}), (Window{0b11, 64}));
  EXPECT_EQ(windows.Flows.size(), 2u);
  EXPECT_FALSE(windows.Flows.contains(from(1)));
}

}  // namespace
}  // namespace lorvane
