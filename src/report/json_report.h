// The run's report as one JSON document on standard output, and the JSON form of a Stats
// record. Pure formatting apart from printJSON's single write; call from one thread.
#pragma once

#include <string>

#include "metrics/stats.h"
#include "report/report.h"

namespace lorvane {

// value × 10^places rounded to a whole number, halves away from zero, then divided back:
// round(0.0625, 3) is 0.063 and round(-0.0625, 3) is -0.063.
double round(double value, int places);

// The compact statistics object: the eight plain fields, then the five round trips as
// milliseconds rounded to three decimals. It cannot fail: every field is a finite number or
// a text.
std::string MarshalJSON(const Stats& stats);

// The whole document, indented by two spaces, ending with one line feed.
std::string formatJSON(const FullReport& report);

// formatJSON written to standard output in one write; write errors are ignored.
void printJSON(const FullReport& report);

}  // namespace lorvane
