#include "probes/icmp_probe.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

namespace lorvane {

namespace {

// User-facing texts of the probe.
constexpr const char* kProtocol = "ICMP";
constexpr const char* kFailedMsg = "ICMP ping недоступен или заблокирован файрволом (%v)";
constexpr const char* kExcellentMsg = "ICMP: Канал чистый, задержки минимальны.";
constexpr const char* kFairMsg = "ICMP: Допустимые задержки, канал стабилен.";
constexpr const char* kPoorMsg = "ICMP: Высокие потери или задержки на сетевом уровне.";

constexpr int64_t kDefaultCount = 4;
// Longer figures are not counts or times of a ping run; refusing them keeps int64 exact.
constexpr size_t kMaxDigits = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\r' || c == '\n' || c == '\f'; }
// A unit's first letter: ASCII, or any byte of a non-ASCII character (UTF-8 or CP866 "мс").
bool isLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

struct Figure {
  int64_t value = 0;
  size_t end = 0;  // index just past the figure
};

// Decimal digits at `pos`.
std::optional<Figure> integerAt(std::string_view text, size_t pos) {
  size_t end = pos;
  int64_t value = 0;
  while (end < text.size() && isDigit(text[end]) && end - pos < kMaxDigits) {
    value = value * 10 + (text[end] - '0');
    ++end;
  }
  if (end == pos || (end < text.size() && isDigit(text[end]))) return std::nullopt;
  return Figure{value, end};
}

// "= N" at `pos` (which holds the '='), blanks allowed after the sign.
std::optional<Figure> equalsFigureAt(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return integerAt(text, pos);
}

// "= N" followed by a unit ("ms", " мсек"), at `pos`.
std::optional<Figure> timeFigureAt(std::string_view text, size_t pos) {
  const auto f = equalsFigureAt(text, pos);
  if (!f) return std::nullopt;
  size_t p = f->end;
  while (p < text.size() && isBlank(text[p])) ++p;
  if (p >= text.size() || !isLetter(text[p])) return std::nullopt;
  return f;
}

// Three figures read by `at` on one line, the first at `pos`, with no other digit between
// them: "Sent = 4, Received = 4, Lost = 0".
template <typename At>
std::optional<std::array<Figure, 3>> threeFigures(std::string_view text, size_t pos, At at) {
  std::array<Figure, 3> figures;
  for (size_t i = 0; i < figures.size(); ++i) {
    if (i > 0) {
      pos = figures[i - 1].end;
      while (pos < text.size() && text[pos] != '=') {
        if (text[pos] == '\n' || isDigit(text[pos])) return std::nullopt;
        ++pos;
      }
    }
    const auto f = at(text, pos);
    if (!f) return std::nullopt;
    figures[i] = *f;
  }
  return figures;
}

struct WindowsSummary {
  int64_t sent = 0, received = 0, lost = 0, lossPercent = 0;
  size_t lineStart = 0;  // where the line with the counts begins
  size_t end = 0;        // just past the "%"
};

// The counts, followed (on the same line or the next) by "(N%": English "Lost = 0 (0% loss)",
// Russian "потеряно = 0\r\n    (0% потерь)".
std::optional<WindowsSummary> findWindowsSummary(std::string_view text) {
  for (size_t pos = text.find('='); pos != std::string_view::npos; pos = text.find('=', pos + 1)) {
    const auto counts = threeFigures(text, pos, equalsFigureAt);
    if (!counts) continue;
    size_t p = (*counts)[2].end;
    while (p < text.size() && isSpace(text[p])) ++p;
    if (p >= text.size() || text[p] != '(') continue;
    ++p;
    while (p < text.size() && isBlank(text[p])) ++p;
    const auto loss = integerAt(text, p);
    if (!loss) continue;
    p = loss->end;
    while (p < text.size() && isBlank(text[p])) ++p;
    if (p >= text.size() || text[p] != '%') continue;
    const size_t newline = text.rfind('\n', pos);
    return WindowsSummary{(*counts)[0].value, (*counts)[1].value, (*counts)[2].value,
                          loss->value, newline == std::string_view::npos ? 0 : newline + 1,
                          p + 1};
  }
  return std::nullopt;
}

// Minimum, maximum and average in whole milliseconds.
std::optional<std::array<Figure, 3>> findWindowsTimes(std::string_view text) {
  for (size_t pos = text.find('='); pos != std::string_view::npos; pos = text.find('=', pos + 1)) {
    if (auto times = threeFigures(text, pos, timeFigureAt)) return times;
  }
  return std::nullopt;
}

// Reply lines that carry a round-trip time, "time=5ms" or "время<1мс": a figure right after
// '=' or '<' and right before its unit. "bytes=32 ", "TTL=64" and the lines of unreachable
// hosts, expired TTLs and timeouts have none.
int64_t countTimedReplies(std::string_view text) {
  int64_t count = 0;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    for (size_t p = lineStart; p + 1 < lineEnd; ++p) {
      if (text[p] != '=' && text[p] != '<') continue;
      const auto f = integerAt(text, p + 1);
      if (f && f->end < lineEnd && isLetter(text[f->end])) {
        ++count;
        break;
      }
    }
    lineStart = lineEnd + 1;
  }
  return count;
}

// LossPercent from counts, the division first (as for the echo probes): 1 of 3 lost gives
// 33.33333333333333.
double lossPercent(int64_t sent, int64_t received) {
  return static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
}

// A decimal number of milliseconds ("0.045", "12", "0,045") as exact nanoseconds; digits
// beyond the nanosecond are dropped.
std::optional<std::pair<Duration, size_t>> millisAt(std::string_view text, size_t pos) {
  const auto whole = integerAt(text, pos);
  if (!whole) return std::nullopt;
  int64_t nanos = whole->value * 1'000'000;
  size_t p = whole->end;
  if (p + 1 < text.size() && (text[p] == '.' || text[p] == ',') && isDigit(text[p + 1])) {
    int64_t scale = 100'000;
    for (++p; p < text.size() && isDigit(text[p]); ++p) {
      nanos += (text[p] - '0') * scale;
      scale /= 10;
    }
  }
  return std::pair{Duration(nanos), p};
}

// "T packets transmitted, R received, [+E errors, ]X% packet loss": the line begins with
// the count sent, the next figure is the count received, and a figure followed by '%' ends
// the counts. Returns {sent, received}.
std::optional<std::pair<int64_t, int64_t>> posixCounts(std::string_view line) {
  size_t p = 0;
  while (p < line.size() && isBlank(line[p])) ++p;
  const auto sent = integerAt(line, p);
  if (!sent) return std::nullopt;
  p = sent->end;
  while (p < line.size() && !isDigit(line[p])) ++p;
  const auto received = integerAt(line, p);
  if (!received) return std::nullopt;
  for (p = received->end; p < line.size(); ++p) {
    if (line[p] == '%' && p > 0 && isDigit(line[p - 1])) {
      return std::pair{sent->value, received->value};
    }
  }
  return std::nullopt;
}

// "rtt min/avg/max/mdev = 0.031/0.045/0.061/0.010 ms" (iputils) or "round-trip
// min/avg/max = 0.058/0.079/0.101 ms" (BusyBox). Returns min, avg, max.
std::optional<std::array<Duration, 3>> posixTimes(std::string_view line) {
  for (size_t pos = line.find('='); pos != std::string_view::npos; pos = line.find('=', pos + 1)) {
    size_t p = pos + 1;
    while (p < line.size() && isBlank(line[p])) ++p;
    std::array<Duration, 3> times;
    size_t i = 0;
    for (; i < times.size(); ++i) {
      if (i > 0) {
        if (p >= line.size() || line[p] != '/') break;
        ++p;
      }
      const auto t = millisAt(line, p);
      if (!t) break;
      times[i] = t->first;
      p = t->second;
    }
    if (i == times.size()) return times;
  }
  return std::nullopt;
}

// Figures that contradict each other were not read from a summary that the utility printed:
// the lost are those sent and not received, the percentage is their share (which the
// utility rounds or truncates), and the average lies between the minimum and the maximum.
bool countsAgree(int64_t sent, int64_t received, int64_t lost, int64_t percent) {
  return lost == sent - received && std::abs(percent * sent - 100 * lost) < sent;
}
bool timesAgree(Duration min, Duration max, Duration avg) { return min <= avg && avg <= max; }

void setTimes(Stats& s, Duration min, Duration max, Duration avg) {
  s.MinRTT = min;
  s.MaxRTT = max;
  s.AvgRTT = avg;
  s.MedianRTT = avg;
}

void setVerdict(Stats& s) {
  if (s.LossPercent == 0 && s.AvgRTT < Duration(20'000'000)) {
    s.Verdict = VerdictExcellent;
    s.VerdictMsg = kExcellentMsg;
  } else if (s.LossPercent <= 2) {
    s.Verdict = VerdictFair;
    s.VerdictMsg = kFairMsg;
  } else {
    s.Verdict = VerdictPoor;
    s.VerdictMsg = kPoorMsg;
  }
}

Stats failureRecord(const std::string& host, int64_t count) {
  const std::string_view text = kFailedMsg;
  const size_t at = text.find("%v");
  std::string msg(text.substr(0, at));
  msg += host;
  msg += text.substr(at + 2);
  return Stats{.Protocol = kProtocol, .Sent = count, .Lost = count, .LossPercent = 100,
               .Verdict = VerdictPoor, .VerdictMsg = std::move(msg)};
}

}  // namespace

std::vector<std::string> pingArguments(PingDialect dialect, int64_t count, const std::string& host) {
  const std::string n = std::to_string(count);
  if (dialect == PingDialect::Windows) return {"-n", n, "-w", "1000", host};
  // -W is seconds of wait for a reply; -n (numeric output) is accepted and ignored by BusyBox.
  return {"-c", n, "-W", "1", "-n", host};
}

bool parseWindowsPing(std::string_view output, Stats& s) {
  const auto summary = findWindowsSummary(output);
  if (!summary || summary->sent <= 0 || summary->received > summary->sent ||
      !countsAgree(summary->sent, summary->received, summary->lost, summary->lossPercent)) {
    return false;
  }
  const auto times = findWindowsTimes(output.substr(summary->end));
  // Windows counts answers such as "Destination host unreachable" as received; only replies
  // with a round-trip time count here. Without the times line none came; with it, reply
  // lines in a wording not recognised leave the utility's count as it is.
  int64_t replies = 0;
  if (times) {
    const int64_t timed = countTimedReplies(output.substr(0, summary->lineStart));
    replies = timed > 0 ? std::min(summary->received, timed) : summary->received;
  }
  const auto ms = [](const Figure& f) { return Duration(f.value * 1'000'000); };
  if (replies > 0 && !timesAgree(ms((*times)[0]), ms((*times)[1]), ms((*times)[2]))) {
    return false;
  }
  s.Sent = summary->sent;
  s.Received = replies;
  if (replies == summary->received) {
    s.Lost = summary->lost;
    s.LossPercent = static_cast<double>(summary->lossPercent);
  } else {
    s.Lost = summary->sent - replies;
    s.LossPercent = lossPercent(summary->sent, replies);
  }
  if (times && replies > 0) {
    setTimes(s, ms((*times)[0]), ms((*times)[1]), ms((*times)[2]));
  }
  return true;
}

bool parsePosixPing(std::string_view output, Stats& s) {
  std::optional<std::pair<int64_t, int64_t>> counts;
  std::optional<std::array<Duration, 3>> times;
  size_t lineStart = 0;
  while (lineStart < output.size() && !times) {
    size_t lineEnd = output.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = output.size();
    const std::string_view line = output.substr(lineStart, lineEnd - lineStart);
    if (!counts) {
      counts = posixCounts(line);
    } else {
      times = posixTimes(line);
    }
    lineStart = lineEnd + 1;
  }
  if (!counts) return false;
  const auto [sent, received] = *counts;
  // Replies without their times line would read as 0 ms: not a summary we understand.
  if (sent <= 0 || received > sent || (received > 0 && !times)) return false;
  if (received > 0 && !timesAgree((*times)[0], (*times)[2], (*times)[1])) return false;
  s.Sent = sent;
  s.Received = received;
  s.Lost = sent - received;
  s.LossPercent = lossPercent(sent, received);
  if (times && received > 0) setTimes(s, (*times)[0], (*times)[2], (*times)[1]);
  return true;
}

Stats icmpRecord(PingDialect dialect, const std::string& host, int64_t count,
                 const ProcessResult& run) {
  if (!run.Started || run.ExitStatus != 0) return failureRecord(host, count);
  Stats s;
  s.Protocol = kProtocol;
  s.Sent = count;
  const bool read = dialect == PingDialect::Windows ? parseWindowsPing(run.Output, s)
                                                    : parsePosixPing(run.Output, s);
  // An output without a readable summary says nothing about the path: never "EXCELLENT".
  if (!read) return failureRecord(host, count);
  setVerdict(s);
  return s;
}

Stats RunICMP(std::stop_token stop, const std::string& host, int64_t count) {
  if (count <= 0) count = kDefaultCount;
  const PingDialect dialect = SystemPingDialect();
  ProcessResult run;  // not started
  // A host that begins like an option ("-" everywhere, "/" on Windows) would be read as one.
  if (!host.starts_with('-') && !host.starts_with('/')) {
    run = RunProcess(stop, "ping", pingArguments(dialect, count, host));
  }
  return icmpRecord(dialect, host, count, run);
}

}  // namespace lorvane
