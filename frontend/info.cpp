// Info lines of the root lines and the principal variation walked from the hash table.
#include <cstdio>
#include <cstring>

#include "frontend/globals.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/pv_search_colour.h"
#include "search/root_driver.h"
#include "search/root_search.h"

using namespace by_colour;

namespace {

constexpr int PV_TEXT_CHARS = 216;
constexpr int WALK_LIMIT = 63;  // the walk keeps 64 moves and undo records
char pv_text[PV_TEXT_CHARS];

void append_move(Move m) {
  const size_t used = std::strlen(pv_text);
  // Only whole moves: a text that would not fit ends the line.
  std::snprintf(pv_text + used, sizeof pv_text - used, used ? " %s" : "%s", move_text(m));
}

bool room_for_move() { return std::strlen(pv_text) + 7 < sizeof pv_text; }

template <int Side> void make_for(Move m, UndoRecord* undo) {
  if (node_countdown < 2) node_countdown = 2;
  make_move<Side>(m, undo);
}


// One step of the walk for the side that moves next; returns false when the line ends.
struct Walk {
  Move moves[WALK_LIMIT + 1];
  UndoRecord undo[WALK_LIMIT + 1];
  int sides[WALK_LIMIT + 1];
  int made = 0;
};

void make_walk_move(Walk& w, int i, int side) {
  if (side == WHITE) make_for<WHITE>(w.moves[i], &w.undo[i]);
  else make_for<BLACK>(w.moves[i], &w.undo[i]);
  w.sides[i] = side;
  w.made = i + 1;
}

void take_back_walk(Walk& w) {
  for (int i = w.made - 1; i >= 0; i--) {
    if (!w.moves[i]) continue;
    if (w.sides[i] == WHITE) unmake_move<WHITE>(w.moves[i], &w.undo[i]);
    else unmake_move<BLACK>(w.moves[i], &w.undo[i]);
  }
}

// Evaluates the record after a made move from the view of the side now to move and lets the
// gain tables learn from it, as the search would.
void evaluate_after(PlyRecord* record, int side_moved) {
  const int white_view = evaluate(record);
  record->static_eval = side_moved == WHITE ? -white_view : white_view;
  if (side_moved == BLACK) learn_gain_w(record);
  else learn_gain_b(record);
}

}  // namespace

bool pv_mark_test(int square, const PlyRecord* record) {
  const PlyRecord* prev = record - 1;
  // With no previous move (the record before the root) nothing landed anywhere.
  return prev->move && square == move_to(prev->move) && record->static_eval + 50 < -prev->static_eval;
}

const char* build_pv_text(int side, uint64_t first_move, PlyRecord* start, int walk_moves, int html_moves,
                          bool with_first, char* html, bool green_first, bool red_first) {
  static Walk walk;
  walk.made = 0;
  pv_text[0] = 0;
  if (html) html[0] = 0;
  if (walk_moves > WALK_LIMIT) walk_moves = WALK_LIMIT;
  // The walk must not run past the ply stack either.
  const int records_left = PLY_STACK_SIZE - 2 - ply_index(start);
  if (walk_moves > records_left) walk_moves = records_left;
  if (with_first && first_move) append_move(first_move);
  walk.moves[0] = first_move;
  int i = 0;
  for (;;) {
    if (walk.moves[i]) {
      make_walk_move(walk, i, side);
      start[i].move = walk.moves[i];
    }
    // Without a first move to make, the move of `side` is already on the board (and in the
    // start record): the record after it is evaluated all the same, so that the learning of
    // the next step compares with the present position rather than an older one.
    evaluate_after(&start[i + 1], side);
    if (i == 0 && walk.moves[0] && sample_output && pv_text[0] && pv_mark_test(move_to(walk.moves[0]), start))
      std::strncat(pv_text, "*", sizeof pv_text - std::strlen(pv_text) - 1);
    const int next_side = 1 - side;
    const Move next = next_side == WHITE ? stored_move<WHITE>(true) : stored_move<BLACK>(true);
    if (!next || !room_for_move()) break;
    i++;
    side = next_side;
    walk.moves[i] = next;
    append_move(next);
    if (i >= walk_moves) break;
  }
  take_back_walk(walk);
  return pv_text;
}

void send_pv_info(const RootMove& line, int line_index, bool live) {
  uint64_t time = line.time, nodes = line.nodes;
  if (live) {
    nodes = reported_node_count();
    time = (uint32_t)(tick_count() - start_ticks) + 1;
  }
  char text[GUI_LINE_CHARS];
  format_pv_info(text, sizeof text, line, line_index, multipv, time, nodes);
  send_line("%s", text);
}
