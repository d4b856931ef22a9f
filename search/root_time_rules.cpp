#include "search/root_time_rules.h"

#include <algorithm>

namespace {

constexpr int NO_ALTERNATIVE_GAP = 50000;
// Each conflicting process multiplies p by five; with many processes that grows without
// bound, so it is capped far above any useful value (and far below an overflow).
constexpr uint64_t MAX_PERCENTAGE = 1000000;

bool same_squares(uint64_t a, uint64_t b) { return ((a ^ b) & 0xfc3f) == 0; }

bool process3_has_alternative(const SharedView& s) {
  return s.main_best_move && s.p3_best_move && s.p3_second_move &&
         !same_squares(s.p3_best_move, s.p3_second_move);
}

// Gap between the given main score and process 3's alternatives.
int alternative_gap(const SharedView& s, int main_score) {
  int gap = same_squares(s.main_best_move, s.p3_best_move) ? NO_ALTERNATIVE_GAP : main_score - s.p3_best_score;
  if (!same_squares(s.main_best_move, s.p3_second_move)) gap = std::min(gap, main_score - s.p3_second_score);
  return gap;
}

// Shared by both tables from 300 down to 0.
int positive_gap_percentage(int gap) {
  if (gap > 300) return 9;
  if (gap > 150) return 18;
  if (gap > 75) return 24;
  if (gap > 60) return 30;
  if (gap > 50) return 35;
  if (gap > 40) return 45;
  if (gap > 30) return 55;
  if (gap > 20) return 70;
  if (gap > 10) return 85;
  return 100;
}

}  // namespace

int iteration_gap_percentage(int gap) {
  if (gap >= 0) return positive_gap_percentage(gap);
  return gap >= -10 ? 110 : 120;
}

int clarity_gap_percentage(int gap) {
  if (gap >= 0) return positive_gap_percentage(gap);
  return 125 + 10 * std::min(-gap, 100);
}

uint64_t iteration_time_percentage(const SharedView& shared, uint64_t root_best_move) {
  uint64_t p = 80;
  if (process3_has_alternative(shared))
    p = (uint64_t)iteration_gap_percentage(alternative_gap(shared, shared.main_best_score));
  const SearchSlot& own = shared.slots[0];
  for (int k = 0; k < shared.slot_count; k++) {
    const SearchSlot& slot = shared.slots[k];
    if (slot.best_move && !same_squares(slot.best_move, root_best_move) && slot.depth >= own.depth &&
        slot.score > own.score)
      p = std::min(p * 50 / 10, MAX_PERCENTAGE);
  }
  return p;
}

bool iteration_may_continue(uint64_t elapsed, uint64_t target_time, uint64_t max_time, int move_time,
                            uint64_t percentage) {
  return elapsed < target_time * percentage / 100 && elapsed < max_time / 4 &&
         elapsed < (uint64_t)(int64_t)move_time;
}

uint64_t hook_time_decision(const HookTimeState& st, const SharedView& shared) {
  const uint64_t B = st.best_move;
  const SearchSlot& own = shared.slots[0];
  bool conflict = false;
  for (int k = 0; k < shared.slot_count; k++) {
    const SearchSlot& slot = shared.slots[k];
    if (slot.best_move && !same_squares(slot.best_move, B) && slot.depth >= own.depth && slot.score > own.score)
      conflict = true;
    // Process 3 searches two lines on purpose; its second line is no disagreement.
    if (k != 3 && slot.current_move && !same_squares(slot.current_move, slot.best_move) &&
        !same_squares(slot.current_move, B) && slot.depth >= own.depth && slot.score >= own.score)
      conflict = true;
  }
  const bool disagreement = conflict && !st.ponderhit_received;
  const bool factor5 = conflict && st.ponderhit_received;
  const bool searching_best = same_squares(st.searched_move, B);
  uint64_t max_time = st.max_time;

  if (!disagreement) {
    int c = 90;
    if (process3_has_alternative(shared)) {
      int s = st.best_score;
      if (searching_best && st.root_research_active && st.root_pv_ply != 256) s = std::min(s, st.root_pv_bound);
      c = clarity_gap_percentage(alternative_gap(shared, s));
    }
    if (factor5) c = c * 50 / 10;
    if (!st.pondering) {
      uint64_t f = st.ponderhit_received ? 10 : (searching_best && st.root_research_active) ? 24 : 42;
      if (st.elapsed >= ((st.target_time * (uint64_t)c) / 100) * f / 10) max_time = 0;
    }
  }
  // Half the hard limit ends the search, except while a new move that failed high is re-searched.
  if (st.elapsed >= max_time / 2 && !(st.root_research_active && !searching_best)) max_time = 0;
  return max_time;
}
