// The run driver of lorvane-diag: one measurement from the command line to the exit status,
// stage by stage on the calling thread, and the stage steps it is made of. Not reentrant:
// RunClient writes to standard output and standard error.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/console.h"
#include "platform/duration.h"
#include "platform/local_time.h"
#include "report/report.h"

namespace lorvane {

// The whole run; `args` is the command line with the program's path first. Returns the exit
// status: 0 after a report (a failed name resolution included), 1 after a configuration
// error. Option errors and the help request end the process inside LoadConfig.
int RunClient(const std::vector<std::string>& args);

// After the run, in console and JSON mode alike: when the program has its console window to
// itself (it was started by a double-click) and reads from it, the window stays open with a
// blank line and a prompt until Enter is pressed. Nothing is written to standard output.
void HoldWindowUntilRead();

// Whether to wait: only one process, this one, on the console, and standard input that is
// that console. Another process on it (a command prompt, a script) keeps the window anyway.
bool ShouldHoldWindow(const ConsoleFacts& facts);

// The DNS stage's lookup: every address of the server, both families, in the resolver's
// order, and the time the lookup alone took (monotonic clock). No deadline of our own.
struct DNSOutcome {
  // Text forms, or the resolver's message (UTF-8) when the lookup failed.
  std::expected<std::vector<std::string>, std::string> Addresses;
  Duration Elapsed{};
};
DNSOutcome ResolveServer(const std::string& server);

// RFC 3339 to the second: 2024-03-05T14:07:09+03:00, or ...Z when the offset is zero.
std::string FormatTimestamp(const LocalTime& t);

// The report's header from the settings, the lookup and the time stamp read after it.
FullReport NewReport(const Config& config, const DNSOutcome& dns, std::string timestamp);

// The console lines of the DNS stage.
std::string DNSStageLine(const std::string& server);
std::string DNSFailureLine(const DNSOutcome& dns);
std::string DNSSuccessLine(const DNSOutcome& dns);

}  // namespace lorvane
