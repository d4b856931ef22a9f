// The sample rows of the HTML log, written by the PV search.
#include "search/pv_html_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/html_log.h"
#include "frontend/info.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/node_hook.h"
#include "search/pv_search_colour.h"
#include "search/root_driver.h"
#include "search/root_search.h"

using namespace by_colour;

namespace {

constexpr int ROW_MIN_DEPTH = 20;
constexpr int ROW_MAX_PLIES = 14;  // rows come from the first 14 plies below the root only
constexpr uint32_t ROW_DELAY_MS = 250;
constexpr int LINE_MOVES = 14;

// Per ply, so that the search frames stay small: the node's line from its best move on and
// that move's figurine text.
char node_lines[PLY_STACK_SIZE][HTML_PV_CHARS];
char best_texts[PLY_STACK_SIZE][16];

int html_line_moves(const PlyRecord* record) { return LINE_MOVES - (ply_index(record) - 1); }

// Rows are written only in the first window of an iteration of the root's best move, near the
// root, after the first quarter second, once the node has a hash move.
bool sample_rows_on(const PlyRecord* record, const HtmlMoveResult& r) {
  const int plies = ply_index(record) - 1;
  return html_log && first_window && r.depth >= ROW_MIN_DEPTH && r.node_kind != 0 && plies <= last_sample_ply &&
         plies < ROW_MAX_PLIES && same_move_with_promotion(ply_stack[1].move, root_moves[0].move) && r.hash_move &&
         (uint32_t)(tick_count() - start_ticks) > ROW_DELAY_MS;
}

// The row of the node's line so far (its move red, the score it has), then the pending row of
// the new move (green) with its line walked from the table.
template <int Us> void write_sample_rows(PlyRecord* record, const HtmlMoveResult& r, uint64_t line_move,
                                         const char* line_text, int line_score, uint64_t new_move,
                                         const char* new_text, int new_score, uint64_t key_after) {
  static char sample[HTML_PV_CHARS];
  static char line[HTML_PV_CHARS];
  const int p = ply_index(record);
  build_sample_text(r.node_kind, false, record, line_move, line_text, sample, Us, false);
  write_html_sample_row(sample, html_score_text(line_score, r.entry_alpha, record, Us), "`", node_lines[p]);

  char new_move_text[16];
  std::snprintf(new_move_text, sizeof new_move_text, "%s", new_text);
  build_sample_text(r.node_kind, false, record, new_move, new_move_text, sample, Us, true);
  build_pv_html(Us, new_move, record, LINE_MOVES, html_line_moves(record), false, line, false, false);
  std::snprintf(html_pending_sample, sizeof html_pending_sample,
                "<font style=\"width:207px\"></font>%s`(`%s`)`%s<br>\n", sample,
                html_score_text(new_score, r.entry_alpha, record, Us), line);
  last_sample_key = key_after;
  last_sample_move = new_move;
  last_sample_ply = p - 1;
}

}  // namespace

bool html_node_on(int depth, int node_kind) { return html_log && node_kind != 0 && depth >= 8; }

void html_node_start(const PlyRecord* record) {
  const int p = ply_index(record);
  node_lines[p][0] = 0;
  best_texts[p][0] = 0;
}

char* html_node_line(const PlyRecord* record) { return node_lines[ply_index(record)]; }

template <int Us> void html_after_move(PlyRecord* record, const HtmlMoveResult& r) {
  const int p = ply_index(record);
  if (!same_move(r.move, r.hash_move) && r.score > r.alpha && sample_rows_on(record, r)) {
    const uint64_t line_move = r.best_move ? r.best_move : r.hash_move;
    write_sample_rows<Us>(record, r, line_move, best_texts[p], r.alpha, r.move, record->move_figurine, r.score,
                          r.key_after);
  }
  if (!r.line_renewed && (r.score > r.alpha || same_move(r.move, r.hash_move)))
    build_pv_html(Us, r.move, record, LINE_MOVES, html_line_moves(record), false, node_lines[p], false, false);
  if (r.line_renewed || r.score > r.alpha || same_move(r.move, r.hash_move))
    std::snprintf(best_texts[p], sizeof best_texts[p], "%s", record->move_figurine);
}

template <int Us> void html_after_taken_entry(PlyRecord* record, const HtmlMoveResult& r, uint64_t entry_move,
                                              int entry_score) {
  const uint64_t best_so_far = r.score > r.alpha ? r.move : r.best_move;
  if (!entry_move || same_move(entry_move, best_so_far) || !sample_rows_on(record, r)) return;
  // The entry's move is made once for its text and the key after it, uncounted: the node
  // hook must not fire in the middle, and the log must not change the search.
  const int64_t countdown = node_countdown;
  if (node_countdown < 2) node_countdown = 2;
  UndoRecord undo;
  make_move<Us>(entry_move, &undo);
  char entry_text[16];
  std::snprintf(entry_text, sizeof entry_text, "%s",
                figurine_move_text_checked(entry_move, position.state(), king_attacked<1 - Us>(), Us));
  const uint64_t key_after = position.key;
  unmake_move<Us>(entry_move, &undo);
  node_countdown = countdown;
  const int p = ply_index(record);
  const uint64_t line_move = best_so_far ? best_so_far : r.hash_move;
  const char* line_text = r.score > r.alpha ? record->move_figurine : best_texts[p];
  write_sample_rows<Us>(record, r, line_move, line_text, std::max(r.alpha, r.score), entry_move, entry_text,
                        entry_score, key_after);
}

template void html_after_move<WHITE>(PlyRecord*, const HtmlMoveResult&);
template void html_after_move<BLACK>(PlyRecord*, const HtmlMoveResult&);
template void html_after_taken_entry<WHITE>(PlyRecord*, const HtmlMoveResult&, uint64_t, int);
template void html_after_taken_entry<BLACK>(PlyRecord*, const HtmlMoveResult&, uint64_t, int);
