#include "probes/icmp_probe.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "metrics/quality.h"
#include "text/format.h"

namespace lorvane {

namespace {

// The probe's own text; its verdicts' texts are JudgeICMPRecord's.
constexpr const char* kProtocol = "ICMP";
constexpr std::string_view kFailedMsg = "ICMP ping недоступен или заблокирован файрволом (%v)";

constexpr int64_t kDefaultCount = 4;
// Longer figures are not counts or times of a ping run; refusing them keeps int64 exact.
constexpr size_t kMaxDigits = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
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

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexOrAddressMark(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
}
// What may stand between a figure and its percent sign: blanks, and the no-break spaces of
// the OEM code pages (0xFF), of Windows-1252 (0xA0) and of UTF-8 (C2 A0, E2 80 AF).
bool isPercentFiller(char c) {
  const auto u = static_cast<unsigned char>(c);
  return isBlank(c) || u == 0xA0 || u == 0xFF || u == 0xC2 || u == 0xE2 || u == 0x80 || u == 0xAF;
}
constexpr size_t kMaxPercentFiller = 3;

// Part of an address or a decimal number: inside a run of hex digits, dots and colons that
// holds two colons ("fe80::1", "2001:db8:0:1") or a dot between digits ("10.0.0.1", "0.5").
bool inAddressOrDecimal(std::string_view line, size_t begin, size_t end) {
  while (begin > 0 && isHexOrAddressMark(line[begin - 1])) --begin;
  while (end < line.size() && isHexOrAddressMark(line[end])) ++end;
  int colons = 0;
  for (size_t i = begin; i < end; ++i) {
    if (line[i] == ':') ++colons;
    if (line[i] == '.' && i > begin && i + 1 < end && isDigit(line[i - 1]) && isDigit(line[i + 1])) {
      return true;
    }
  }
  return colons >= 2;
}

// A percentage in any word order: "0%", "%0" (Turkish), "0 %" (Finnish, Czech).
bool isPercentage(std::string_view line, size_t begin, size_t end) {
  size_t p = end;
  while (p < line.size() && p - end < kMaxPercentFiller && isPercentFiller(line[p])) ++p;
  if (p < line.size() && line[p] == '%') return true;
  p = begin;
  while (p > 0 && begin - p < kMaxPercentFiller && isPercentFiller(line[p - 1])) --p;
  return p > 0 && line[p - 1] == '%';
}

// A figure of the summary that may be a count.
struct Count {
  int64_t value = 0;
  size_t line = 0;     // which line of the output it is on
  size_t lineBegin = 0;  // where that line begins in the output
  size_t lineEnd = 0;    // where it ends (its '\n', or the output's end)
};

// Every figure that stands alone: not a part of an address or decimal, not a percentage,
// and not joined to a unit ("12ms", "32bytes"). Only ASCII digits and punctuation are looked
// at, which mean the same in UTF-8 and in every code page Windows writes to a pipe (none of
// them uses these bytes inside a character).
std::vector<Count> countsOf(std::string_view text) {
  std::vector<Count> counts;
  size_t lineBegin = 0;
  for (size_t line = 0; lineBegin <= text.size(); ++line) {
    size_t lineEnd = text.find('\n', lineBegin);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view l = text.substr(lineBegin, lineEnd - lineBegin);
    for (size_t p = 0; p < l.size();) {
      if (!isDigit(l[p])) {
        ++p;
        continue;
      }
      size_t end = p;
      while (end < l.size() && isDigit(l[end])) ++end;
      const bool joinedToUnit = end < l.size() && isAsciiLetter(l[end]);
      const auto figure = integerAt(l, p);
      if (figure && !joinedToUnit && !inAddressOrDecimal(l, p, end) && !isPercentage(l, p, end)) {
        counts.push_back({figure->value, line, lineBegin, lineEnd});
      }
      p = end;
    }
    lineBegin = lineEnd + 1;
  }
  return counts;
}

struct WindowsSummary {
  int64_t sent = 0, received = 0;
  size_t lineStart = 0;  // where the line with the counts begins
  size_t end = 0;        // where the line with the last count ends
};

// The counts line in any language: three counts in a row, sent = received + lost, as
// "Sent = 4, Received = 3, Lost = 1 (25% loss)", "送信 = 4、受信 = 3、損失 = 1 (25% の損失)",
// "Giden = 4, Gelen = 3, Kaybolan = 1 (%25 kayıp)". The last such line counts: the summary
// ends the output, and a reply line ("bytes=32 время=20мс TTL=12") may match by chance. A
// line broken between the counts is read when no line holds all three.
std::optional<WindowsSummary> findWindowsSummary(std::string_view text) {
  const std::vector<Count> counts = countsOf(text);
  for (const size_t lines : {size_t{1}, size_t{2}}) {
    for (size_t i = counts.size(); i >= 3; --i) {
      const Count& sent = counts[i - 3];
      const Count& received = counts[i - 2];
      const Count& lost = counts[i - 1];
      if (lost.line - sent.line >= lines) continue;
      if (sent.value <= 0 || sent.value != received.value + lost.value) continue;
      return WindowsSummary{sent.value, received.value, sent.lineBegin, lost.lineEnd};
    }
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

// Reply lines that carry a round-trip time, "time=5ms", "время<1мс" or "temps=14 ms": a
// figure right after '=' or '<' and before its unit. "TTL=64" and the lines of unreachable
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
      if (!f) continue;
      size_t unit = f->end;
      while (unit < lineEnd && isBlank(text[unit])) ++unit;
      if (unit < lineEnd && isLetter(text[unit])) {
        ++count;
        break;
      }
    }
    lineStart = lineEnd + 1;
  }
  return count;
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

// Times that contradict each other were not read from a summary that the utility printed:
// the average lies between the minimum and the maximum.
bool timesAgree(Duration min, Duration max, Duration avg) { return min <= avg && avg <= max; }

void setTimes(Stats& s, Duration min, Duration max, Duration avg) {
  s.MinRTT = min;
  s.MaxRTT = max;
  s.AvgRTT = avg;
  s.MedianRTT = avg;
}

Stats failureRecord(const std::string& host, int64_t count) {
  return Stats{.Protocol = kProtocol, .Sent = count, .Lost = count, .LossPercent = 100,
               .Verdict = VerdictPoor, .VerdictMsg = FormatText(kFailedMsg, host)};
}

}  // namespace

std::vector<std::string> pingArguments(PingDialect dialect, int64_t count, const std::string& host) {
  const std::string n = std::to_string(count);
  if (dialect == PingDialect::Windows) return {"-n", n, "-w", "1000", host};
  // -W is seconds of wait for a reply; -n (numeric output) is accepted and ignored by BusyBox.
  return {"-c", n, "-W", "1", "-n", host};
}

std::optional<Stats> parseWindowsPing(std::string_view output) {
  const auto summary = findWindowsSummary(output);
  if (!summary || summary->sent <= 0 || summary->received > summary->sent) return std::nullopt;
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
    return std::nullopt;
  }
  // The printed percentage is rounded, and its place differs between languages: the loss
  // comes from the counts.
  Stats s;
  s.Protocol = kProtocol;
  s.Sent = summary->sent;
  s.Received = replies;
  s.Lost = summary->sent - replies;
  s.LossPercent = PercentLost(summary->sent, replies);
  if (times && replies > 0) {
    setTimes(s, ms((*times)[0]), ms((*times)[1]), ms((*times)[2]));
  }
  return s;
}

std::optional<Stats> parsePosixPing(std::string_view output) {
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
  if (!counts) return std::nullopt;
  const auto [sent, received] = *counts;
  // Replies without their times line would read as 0 ms: not a summary we understand.
  if (sent <= 0 || received > sent || (received > 0 && !times)) return std::nullopt;
  if (received > 0 && !timesAgree((*times)[0], (*times)[2], (*times)[1])) return std::nullopt;
  Stats s;
  s.Protocol = kProtocol;
  s.Sent = sent;
  s.Received = received;
  s.Lost = sent - received;
  s.LossPercent = PercentLost(sent, received);
  if (times && received > 0) setTimes(s, (*times)[0], (*times)[2], (*times)[1]);
  return s;
}

Stats icmpRecord(PingDialect dialect, const std::string& host, int64_t count,
                 const ProcessResult& run) {
  if (!run.Started || run.ExitStatus != 0) return failureRecord(host, count);
  std::optional<Stats> s = dialect == PingDialect::Windows ? parseWindowsPing(run.Output)
                                                           : parsePosixPing(run.Output);
  // An output without a readable summary says nothing about the path: never "EXCELLENT".
  if (!s) return failureRecord(host, count);
  JudgeICMPRecord(*s);
  return *s;
}

Stats RunICMP(std::stop_token stop, const std::string& host, int64_t count) {
  return RunICMPWith(stop, SystemPingPath(), host, count);
}

Stats RunICMPWith(std::stop_token stop, const std::string& pingPath, const std::string& host,
                  int64_t count) {
  if (count <= 0) count = kDefaultCount;
  const PingDialect dialect = SystemPingDialect();
  ProcessResult run;  // not started
  // A host that begins like an option ("-" everywhere, "/" on Windows) would be read as one.
  if (!host.starts_with('-') && !host.starts_with('/')) {
    run = RunProgram(stop, pingPath, pingArguments(dialect, count, host));
  }
  return icmpRecord(dialect, host, count, run);
}

}  // namespace lorvane
