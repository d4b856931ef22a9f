// Clock to time budget: the soft target (when to stop iterating) and the hard limit.
#include <algorithm>

#include "search/go.h"

namespace {
constexpr int64_t TC_INC_RATIO = 60;
constexpr int64_t TC_INC_WEIGHT = 10;
constexpr uint64_t PONDER_TIME_FACTOR = 16;    // tenths
constexpr uint64_t SURPRISE_TIME_FACTOR = 18;  // tenths
}  // namespace

ClockDivisors clock_divisors(uint64_t largest_clock) {
  if (largest_clock < 90000) return {60, 44, 6};
  if (largest_clock < 150000) return {51, 42, 6};
  return {48, 42, 4};
}

TimeBudget allocate_time(int moves_to_go, int clock_time, int increment, uint64_t largest_clock,
                         const TimeControlSettings& tc, bool surprise) {
  TimeBudget budget;
  const ClockDivisors div = clock_divisors(largest_clock);
  // A negative moves-to-go from a GUI would wrap in the unsigned share; read it as "not given".
  const int64_t M = std::max(moves_to_go, 0);
  const int64_t T = clock_time;
  const int64_t I = increment;

  // Sudden death keeps a reserve: a few seconds, or half of what the hard buffer leaves.
  int64_t reserve = 0;
  if (I == 0 && M == 0) {
    int64_t spare = T - tc.hard_buffer;
    reserve = spare > (int64_t)tc.buffer_seconds * 2000 ? (int64_t)tc.buffer_seconds * 1000 : spare / 2;
  }
  // The floor is applied while the value is still signed: a clock below the buffer gives the floor.
  const uint64_t A = (uint64_t)std::max<int64_t>(T - tc.hard_buffer - reserve, tc.hard_move_time);
  const uint64_t normal = (uint64_t)tc.normal_move_time;
  const uint64_t maximum = (uint64_t)tc.max_move_time;

  const uint64_t base_target = (A / div.target) * normal / 100;
  const uint64_t base_limit = (A / div.limit) * maximum / 100;
  uint64_t target, limit;
  if (M != 0) {
    const uint64_t share = (A / M) * 5 / 10;
    const uint64_t share_target = share * normal / 100;
    uint64_t share_limit = share * maximum * 8 / 100;
    if (surprise) share_limit = share_limit * 15 / 10;
    const uint64_t cap = A * (M + 1) / (2 * M);
    target = std::max(share_target, base_target);
    limit = std::max(base_limit, std::min(share_limit, cap));
  } else if (I == 0) {
    target = base_target;
    limit = base_limit;
    if (T < tc.hard_buffer) budget.depth_limit = 2 * tc.hard_move_depth + 6;
  } else if (I * TC_INC_RATIO >= T) {
    target = (A / div.increment) * normal / 100;
    limit = (A / 2) * maximum / 100;
  } else {
    // The divisors blend from G and E towards F and 2 as the increment grows against the clock.
    const int64_t Q = std::max<int64_t>(T / TC_INC_RATIO, 1);
    const int64_t target_div = ((Q - I) * div.target + I * div.increment) / Q;
    const int64_t limit_div = ((Q - I) * div.limit + 2 * I) / Q;
    target = A / (uint64_t)target_div * normal / 100;
    limit = A / (uint64_t)limit_div * maximum / 100;
  }
  if (I > 0) {
    // Computed in 64 bits: large increments with large percentage options would overflow 32.
    target += (uint64_t)((TC_INC_WEIGHT * I / 10) * tc.normal_move_time / 100);
    limit += (uint64_t)((int64_t)tc.max_move_time * I * 2 / 100);
  }
  if (tc.ponder) target = target * PONDER_TIME_FACTOR / 10;
  if (surprise) target = target * SURPRISE_TIME_FACTOR / 10;
  limit = std::min(limit, A);
  target = std::min({target, A, limit});
  const uint64_t floor = (uint64_t)tc.hard_move_time;
  budget.target = std::max(target, floor);
  budget.limit = std::max(limit, floor);
  return budget;
}
