// The progress line that the TCP and UDP probes redraw once per packet. printProgressBar
// writes formatProgressBar's text to standard output in one write, ignoring errors. Call
// from the driver's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/duration.h"

namespace lorvane {

// "\r  <label> [<bar>] seq/total  RTT: <rtt>" without a line feed, so that the next call
// overwrites it; the last packet (seq == total) ends the line. The RTT field is 12 visible
// characters wide, also when it holds the coloured loss marker, so every redraw covers the
// previous one.
// REQUIRES: 1 <= seq <= total.
std::string formatProgressBar(std::string_view label, int64_t seq, int64_t total, Duration rtt,
                              bool lost, bool colour);
void printProgressBar(std::string_view label, int64_t seq, int64_t total, Duration rtt, bool lost,
                      bool colour);

}  // namespace lorvane
