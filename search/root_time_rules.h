// When to stop: the per-iteration time rule of the root driver and the time decision of the
// node hook, as pure functions of what they read, so that both can be checked by tables.
#pragma once
#include <cstdint>

// One process's published search state (its best line and the root move it is searching).
struct SearchSlot {
  uint64_t best_move;
  uint64_t current_move;
  int score;
  int depth;
};

// What the time rules read of the results the processes share: the main process's best line,
// the two best lines of process 3 (which searches two), and the slots of processes 0 .. count.
struct SharedView {
  uint64_t main_best_move;
  int main_best_score;
  uint64_t p3_best_move;
  int p3_best_score;
  uint64_t p3_second_move;
  int p3_second_score;
  const SearchSlot* slots;  // slots[0] is the main process's own
  int slot_count;           // process_count + 1 (the last one is empty)
};

// Percentage of the target time an iteration may start under, by the score gap to the
// alternatives process 3 found.
int iteration_gap_percentage(int gap);
// The driver's percentage p: 80 without a process-3 alternative, else by the gap, then five
// times per process that found a better, different move at least as deep (capped).
uint64_t iteration_time_percentage(const SharedView& shared, uint64_t root_best_move);
// True when the next iteration may start (elapsed below every limit of the rule).
bool iteration_may_continue(uint64_t elapsed, uint64_t target_time, uint64_t max_time, int move_time,
                            uint64_t percentage);

// Clarity percentage c of the node hook by the gap.
int clarity_gap_percentage(int gap);

struct HookTimeState {
  uint64_t elapsed;
  uint64_t target_time;
  uint64_t max_time;
  bool pondering;
  bool ponderhit_received;
  uint64_t best_move;        // root_moves[0].move
  int best_score;            // root_moves[0].score
  uint64_t searched_move;    // the root move being searched (ply record 1)
  bool root_research_active;
  int root_pv_ply;
  int root_pv_bound;
};

// The main process's time decision of the hook: the new max_time (0 means "stop at the next
// chance outside pondering"; otherwise unchanged).
uint64_t hook_time_decision(const HookTimeState& state, const SharedView& shared);
