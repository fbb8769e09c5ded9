#include "metrics/directions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using std::chrono::milliseconds;

// A flow described by one letter per packet: 'e' echoed, 'd' the echo came twice, 't' lost
// on the way to the server, 'f' lost on the way back, 'u' echoed without a stamp. Windows
// are what a server that received every packet but the 't's would write.
std::vector<EchoRecord> flow(const std::string& letters) {
  std::vector<EchoRecord> packets;
  for (size_t i = 0; i < letters.size(); ++i) {
    const char c = letters[i];
    EchoRecord p;
    p.SentStamp = static_cast<int64_t>(i) * 100'000'000;
    if (c == 't' || c == 'f') {
      packets.push_back(p);
      continue;
    }
    p.Echoes = c == 'd' ? 2 : 1;
    p.RTT = milliseconds(10);
    if (c != 'u') {
      EchoStamp stamp{p.SentStamp + 4'000'000, 0, 64};
      for (size_t back = 0; back < 64 && back <= i; ++back) {
        if (letters[i - back] != 't') stamp.Window |= uint64_t{1} << back;
      }
      p.Stamp = stamp;
    }
    packets.push_back(p);
  }
  return packets;
}

TEST(SplitByDirection, CountsEachLostPacketWhereTheServersWindowsPlaceIt) {
  struct Case {
    const char* letters;
    int64_t to, from, unknown, duplicates;
    bool stamped;
  };
  const Case cases[] = {
      {"eeee", 0, 0, 0, 0, true},
      {"etetee", 2, 0, 0, 0, true},
      {"efefee", 0, 2, 0, 0, true},
      {"etfe", 1, 1, 0, 0, true},
      // Nothing after it answered: no window covers the last packets.
      {"eeetf", 0, 0, 2, 0, true},
      {"eudeed", 0, 0, 0, 2, true},
      // Without any stamp the direction of every loss is unknown.
      {"utufu", 0, 0, 2, 0, false},
      {"", 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    const UDPDirections d = SplitByDirection(flow(c.letters));
    const std::string letters = c.letters;
    EXPECT_EQ(d.Sent, static_cast<int64_t>(letters.size()));
    EXPECT_EQ(d.Answered, static_cast<int64_t>(letters.size()) - c.to - c.from - c.unknown);
    EXPECT_EQ(d.LostToServer, c.to);
    EXPECT_EQ(d.LostFromServer, c.from);
    EXPECT_EQ(d.LostUnknown, c.unknown);
    EXPECT_EQ(d.Duplicates, c.duplicates);
    EXPECT_EQ(d.Stamped, c.stamped);
  }
}

TEST(SplitByDirection, AWindowThatSaysReceivedWinsOverEarlierOnesThatDidNot) {
  // Packet 2 overtaken: the answer to 3 didn't have it yet, the answer to 4 does; its own
  // answer was lost on the way back.
  std::vector<EchoRecord> packets = flow("efee");
  packets[2].Stamp->Window = 0b101;
  EXPECT_EQ(SplitByDirection(packets).LostFromServer, 1);
  // Only the answer to 3 covers it: the server never had it.
  packets.pop_back();
  EXPECT_EQ(SplitByDirection(packets).LostToServer, 1);
  // A window too short to reach it says nothing.
  packets[2].Stamp->WindowBits = 1;
  EXPECT_EQ(SplitByDirection(packets).LostUnknown, 1);
}

TEST(SplitByDirection, JitterOfEachDirectionUsesTheEstimatorOfTheRoundTripsAndIgnoresClockOffset) {
  // To the server 10, 30, 10, 30 ms; back 5 ms always; the server's clock 1 hour ahead.
  std::vector<EchoRecord> packets;
  const int64_t offset = 3'600'000'000'000;
  for (const int64_t there : {10, 30, 10, 30}) {
    EchoRecord p;
    p.SentStamp = static_cast<int64_t>(packets.size()) * 100'000'000;
    p.Echoes = 1;
    p.RTT = milliseconds(there + 5);
    p.Stamp = EchoStamp{p.SentStamp + offset + there * 1'000'000, 1, 64};
    packets.push_back(p);
  }
  const UDPDirections d = SplitByDirection(packets);
  EXPECT_EQ(d.JitterToServer, Duration(3'520'507));  // as CalculateStats on 10, 30, 10, 30
  EXPECT_EQ(d.JitterFromServer, Duration(0));
  // Swapped: the variation is on the way back.
  for (EchoRecord& p : packets) {
    const Duration there = Duration(p.Stamp->Received - offset - p.SentStamp);
    p.Stamp->Received = p.SentStamp + offset + 5'000'000;
    p.RTT = Duration(5'000'000) + there;
  }
  const UDPDirections back = SplitByDirection(packets);
  EXPECT_EQ(back.JitterToServer, Duration(0));
  EXPECT_EQ(back.JitterFromServer, Duration(3'520'507));
}

TEST(SplitByDirection, ExtremeStampsNeitherOverflowNorStopTheCount) {
  std::vector<EchoRecord> packets = flow("eee");
  packets[0].Stamp->Received = std::numeric_limits<int64_t>::min();
  packets[1].Stamp->Received = std::numeric_limits<int64_t>::max();
  packets[2].SentStamp = std::numeric_limits<int64_t>::min();
  const UDPDirections d = SplitByDirection(packets);
  EXPECT_TRUE(d.Stamped);
  EXPECT_GT(d.JitterToServer, Duration(0));
}

}  // namespace
}  // namespace lorvane
