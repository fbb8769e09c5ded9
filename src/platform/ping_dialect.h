// SystemPingDialect and SystemPingPath: which kind of `ping` utility this system has and
// where it is, so that the ICMP probe can choose its options and its reader of the summary.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

enum class PingDialect {
  Windows,  // ping.exe: -n count, -w wait in ms; "Sent = ..." summary in the system language
  Posix,    // iputils, BusyBox and the like: -c count, -W wait in s; "packets transmitted"
};

PingDialect SystemPingDialect();

// The system's own utility: on Windows ping.exe in the system folder as the system reports
// it (a Cygwin or MSYS ping earlier on PATH prints another summary); elsewhere the first ping
// on PATH. "" when there is none to run.
std::string SystemPingPath();

// ping.exe in the Windows system folder `systemFolder` (UTF-8); "" unless that folder is an
// absolute path ("C:\..." or "\\server\share\...").
std::string WindowsPingPath(std::string_view systemFolder);

}  // namespace lorvane
