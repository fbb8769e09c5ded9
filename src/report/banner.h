// The banner that opens a console run. printBanner writes formatBanner's text to standard
// output in one write, ignoring errors. Call from the driver's thread.
#pragma once

#include <string>

#include "config/config.h"

namespace lorvane {

// Title block, mode, server and ports, test parameters with the expected traffic, platform.
// Colour only touches the title block.
std::string formatBanner(const Config& config, bool colour);
void printBanner(const Config& config, bool colour);

}  // namespace lorvane
