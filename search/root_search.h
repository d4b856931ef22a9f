// The root search: one pass over the root lines for one aspiration window, and the lines it keeps.
#pragma once
#include <cstdint>

// One root move and, for the first `multipv` records, one shown line. Records are kept in line
// order, best first; a record whose move is 0 ends the list.
struct RootMove {
  uint64_t move;
  int32_t depth;  // internal depth of the iteration that last stored a score here
  int32_t score;  // from the side to move at the root
  uint8_t lower;  // the score reached beta
  uint8_t upper;  // the score is only an upper bound (temporary record of a failed first move)
  uint64_t time;  // milliseconds since the go started, plus 1
  uint64_t nodes;
  uint64_t tb_hits;
  char pv[216];
  char html_pv[512];
};

constexpr int ROOT_MOVES_SIZE = 256;
extern RootMove root_moves[ROOT_MOVES_SIZE];

extern int root_best_score;
extern bool root_research_active;  // the move in the root search is a first line or a fail-high re-search

// The node count shown everywhere and compared with the node limits: White makes since the go,
// scaled by the process speed-up table and divided by 7.
uint64_t reported_node_count();
double process_speedup_factor();

int search_root_w(int alpha, int beta, int depth);
int search_root_b(int alpha, int beta, int depth);

#include "search/root_time_rules.h"

// The shared results as the time rules of the driver and the node hook read them: the best
// lines of the main process and process 3 and the slots of processes 0 .. process_count.
SharedView shared_view();
// This process's slot: the root move it searches in a first line or a re-search (0 otherwise).
void publish_current_move(uint64_t move);
// At each go: process 3 clears its lines, the main process everything the time rules read,
// and every process its own slot.
void clear_shared_results_for_go();

template <int Us> int search_root(int alpha, int beta, int depth);
