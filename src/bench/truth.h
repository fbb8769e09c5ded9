// The ground truth of an impaired run: what lorvane-relay did to each probe datagram and
// each TCP chunk, the figures a perfect measuring tool would report from it, and the JSON
// file that carries both to the benchmark. Plain values and pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/impairment.h"
#include "metrics/stats.h"

namespace lorvane {

// Times are Unix nanoseconds (the clock of the kernel's receive time stamps); 0 when the
// moment never came.
struct DatagramTruth {
  uint64_t Index = 0;      // order of arrival at the relay among probe datagrams, from 0
  int64_t Arrived = 0;     // the kernel's receive time stamp at the relay
  DatagramPlan Plan{};
  int64_t Forwarded = 0;   // sent on to the server
  int64_t Answered = 0;    // the server's answer passed back to the client
  int64_t AnswerRank = -1; // position of that answer among all answers passed back
};

struct ChunkTruth {
  uint64_t Index = 0;       // order of arrival among all TCP chunks from clients, from 0
  uint64_t Connection = 0;  // order of the connection's accept, from 0
  int64_t Bytes = 0;
  int64_t Arrived = 0;
  Duration Planned{0};      // the scheduled delay; it goes later while an earlier chunk of
                            // its connection is still held
  int64_t Forwarded = 0;
  int64_t Answered = 0;     // the last byte of its echo passed back to the client
};

struct RelayTruth {
  ImpairmentSettings Impairment{};
  size_t ProbeSize = 0;          // bytes of a datagram that follows the schedule
  std::vector<DatagramTruth> Datagrams{};
  std::vector<ChunkTruth> Chunks{};
  uint64_t PassedThrough = 0;    // datagrams of other lengths, forwarded at once either way
  uint64_t UnmatchedAnswers = 0; // answers of probe length with no probe waiting for one
};

// Round trips as the relay saw them (Answered - Arrived), in order of arrival, through
// CalculateStats; OutOfOrder counts answers passed back after the answer of a probe that
// arrived later. `Delays` runs the same over what the relay applied (Forwarded - Arrived).
struct TruthSummary {
  Stats RoundTrips{};
  Stats Delays{};
};

TruthSummary SummariseDatagrams(std::span<const DatagramTruth> datagrams);
TruthSummary SummariseChunks(std::span<const ChunkTruth> chunks);

// Items that came after an item with a higher number: `numbers` in the order they came.
int64_t CountOutOfOrder(std::span<const uint64_t> numbers);

// The whole record with both summaries, as one JSON document.
std::string TruthJSON(const RelayTruth& truth);

}  // namespace lorvane
