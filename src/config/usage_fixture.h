// For tests: the usage listings kept in testdata/, with this build's host names filled in.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "config/hosts.h"

namespace lorvane {

inline std::string ExpectedUsage(const std::string& fixture, std::string_view program) {
  std::ifstream in(std::string(LORVANE_SOURCE_DIR) + "/src/config/testdata/" + fixture,
                   std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  const auto replace = [&text](std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("@PUBLIC@", PublicServerHost);
  replace("@VPN@", VPNServerHost);
  replace("lorvane-diag", program);
  return text;
}

}  // namespace lorvane
