// RunICMP: the ICMP probe. It runs the system's ping utility against the server and reads
// the utility's summary into a Stats record, judged by JudgeICMPRecord (metrics/quality.h);
// every failure ends up in the record. The readers of the two summary formats are exposed
// for tests. All functions keep no state and may run on any thread; RunICMP blocks its
// caller until the utility ends.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/stats.h"
#include "platform/ping_dialect.h"
#include "platform/process.h"

namespace lorvane {

// Sends `count` echo requests (4 when count <= 0) to `host` through the system's own ping
// (SystemPingPath), each waiting at most one second for its reply. A stop request on `stop`
// ends the utility and gives the failure record.
Stats RunICMP(std::stop_token stop, const std::string& host, int64_t count);

// RunICMP with the utility at `pingPath` (absolute), so that tests can run a stand-in.
Stats RunICMPWith(std::stop_token stop, const std::string& pingPath, const std::string& host,
                  int64_t count);

// The utility's arguments: `count` requests to `host`, one second of wait for each reply,
// numeric output.
std::vector<std::string> pingArguments(PingDialect dialect, int64_t count, const std::string& host);

// Readers of the utility's output as raw bytes, whatever its character set. Each gives an
// ICMP record with Sent, Received, Lost, LossPercent and, when replies came, MinRTT, MaxRTT,
// AvgRTT and MedianRTT (= AvgRTT), and no verdict yet; nothing when the output holds no
// summary they can read.
//
// Windows ping prints its summary in the system's language and code page, so the figures
// are found by their structure, whatever the words around them: the counts are three figures
// in a row (sent, received, lost) with sent = received + lost, the times the next line after
// them with three "= N<unit>" figures (minimum, maximum, average). The loss comes from the
// counts; the printed percentage is not read. Replies without a round-trip time
// ("Destination host unreachable") are counted as lost, although the utility counts them as
// received.
std::optional<Stats> parseWindowsPing(std::string_view output);
// iputils, BusyBox and the like: the line "T packets transmitted, R received, ... X% packet
// loss" and the line "... min/avg/max... = a/b/c... ms", read by their figures too.
std::optional<Stats> parsePosixPing(std::string_view output);

// The record for one run of the utility with `count` requests: the failure record when it
// did not start, ended with a status other than 0 or printed no readable summary;
// otherwise the summary's figures and their verdict.
Stats icmpRecord(PingDialect dialect, const std::string& host, int64_t count,
                 const ProcessResult& run);

}  // namespace lorvane
