#include "bench/impairment.h"

#include <algorithm>
#include <cmath>

namespace lorvane {

namespace {

// Independent draws per item and purpose: a counter-based generator (SplitMix64's mixing
// function), so that an item's draw doesn't depend on how many came before it.
enum Lane : uint64_t { LaneLoss, LaneJitter, LaneReorder, LaneTCPJitter, LaneCount };

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Evenly spread in [0, 1).
double draw(uint64_t random_start, uint64_t index, Lane lane) {
  const uint64_t bits = mix(mix(random_start) + index * LaneCount + lane);
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// base ± jitter, evenly spread, never below zero.
Duration spread(Duration base, Duration jitter, double unit) {
  const double offset = (2 * unit - 1) * static_cast<double>(jitter.count());
  return std::max(Duration(0), base + Duration(std::llround(offset)));
}

}  // namespace

DatagramPlan PlanDatagram(const ImpairmentSettings& s, uint64_t index) {
  DatagramPlan plan;
  if (draw(s.RandomStart, index, LaneLoss) * 100 < s.LossPercent) {
    plan.Dropped = true;
    return plan;
  }
  plan.Delay = spread(s.Delay, s.Jitter, draw(s.RandomStart, index, LaneJitter));
  if (draw(s.RandomStart, index, LaneReorder) * 100 < s.ReorderPercent) {
    plan.HeldBack = true;
    plan.Delay += s.ReorderHold;
  }
  return plan;
}

Duration PlanTCPChunk(const ImpairmentSettings& s, uint64_t index) {
  return spread(s.TCPDelay, s.TCPJitter, draw(s.RandomStart, index, LaneTCPJitter));
}

}  // namespace lorvane
