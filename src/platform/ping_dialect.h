// SystemPingDialect: which kind of `ping` utility this system has, so that the ICMP probe
// can choose its options and its reader of the summary. Thread-safe.
#pragma once

namespace lorvane {

enum class PingDialect {
  Windows,  // ping.exe: -n count, -w wait in ms; "Sent = ..." summary in the system language
  Posix,    // iputils, BusyBox and the like: -c count, -W wait in s; "packets transmitted"
};

PingDialect SystemPingDialect();

}  // namespace lorvane
