// The "info sample" lines of the PV searches.
#include "search/pv_sample_lines.h"

#include "frontend/info.h"
#include "frontend/output.h"
#include "position/move.h"
#include "search/root_driver.h"

namespace {
// Remaining depth is in half plies, so lines start at ten full plies.
constexpr int SAMPLE_MIN_DEPTH = 20;
// Moves walked for a sample's line text; the HTML copy in send_move_sample walks fewer the deeper
// the node.
constexpr int SAMPLE_PV_MOVES = 14;
}  // namespace

bool sample_lines_on(int depth, int node_kind) {
  return sample_output && depth >= SAMPLE_MIN_DEPTH && node_kind != 0;
}

void send_research_sample(int side, PlyRecord* record, int node_kind, bool full_window, uint64_t lead,
                          uint64_t move, int alpha, int entry_alpha) {
  if (!lead) return;
  // The lead counts as a verdict only in the zero-window re-search while alpha is still the node's
  // entry alpha.
  const bool verdict = !full_window && alpha == entry_alpha;
  // The walk starts at this node with `move` already made.
  const char* expected = build_pv_text(side, 0, record, SAMPLE_PV_MOVES, SAMPLE_PV_MOVES, false, nullptr, false, false);
  // A full re-search prints "isbetter" before the move, a zero-window one "isunclear" after it.
  send_line(full_window ? "info sample %s %s [ isbetter %s ] %s" : "info sample %s %s [ %s isunclear ] %s",
            build_sample_text(node_kind, verdict, record, lead), icp_text(alpha, entry_alpha, record),
            move_text2(move), expected);
}

void send_move_sample(int side, PlyRecord* record, int node_kind, uint64_t lead, uint64_t move, int score,
                      int best, int alpha, int beta, int entry_alpha, char* html) {
  // Later fail-lows and any fail-high (score at or above beta) send nothing.
  if (score <= alpha && best == SCORE_FLOOR) {
    send_line("info sample %s %s", build_sample_text(node_kind, true, record, lead),
              icp_text(alpha, entry_alpha, record));
  } else if (alpha < score && score < beta) {
    // The record at ply index 1 gets all 14 moves; one at index 5 gets 10.
    const int html_moves = SAMPLE_PV_MOVES - (ply_index(record) - 1);
    const char* line = build_pv_text(side, move, record, SAMPLE_PV_MOVES, html_moves, false, html, false, false);
    send_line("info sample %s %s %s", build_sample_text(node_kind, false, record, move),
              icp_text(score, entry_alpha, record), line);
  }
}
