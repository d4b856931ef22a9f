// Info lines of the root lines and the principal variation walked from the hash table.
#include <cstdio>
#include <cstring>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "position/fen.h"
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
// The walk only builds the HTML form of a line: it leaves no trace in the search's records and
// tables.
bool html_only_walk = false;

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

const char GREEN_TAG[] = "<font style=\"color:green\">";
const char RED_TAG[] = "<font style=\"color:red\">";
const char BROWN_TAG[] = "<font style=\"color:brown\">";

// The HTML form of the made move moves[i] of the walk: coloured red or green for the first
// move when asked, green where the latest sample row's move is played into the same position,
// brown when marked; numbered before a White move, and before the walk's first Black move
// from the root.
void append_html_move(char* html, const Walk& w, int i, int side, const PlyRecord* start, bool with_first,
                      bool green_first, bool red_first, bool marked) {
  const Move m = w.moves[i];
  const char *open = "", *close = "";
  if (red_first && i == 0) {
    open = RED_TAG;
    close = "`?</font>";
  } else if ((green_first && i == 0) ||
             (last_sample_move && same_move_with_promotion(m, last_sample_move) && position.key == last_sample_key)) {
    open = GREEN_TAG;
    close = "`!</font>";
  } else if (marked) {
    open = BROWN_TAG;
    close = "</font>";
  }
  char number[24] = "";
  const int plies = ply_index(start) - 1 + i;
  const int root_side = side ^ (plies & 1);
  const bool first_written = i == 0 || (i == 1 && !with_first);
  if (side == WHITE)
    std::snprintf(number, sizeof number, "%d.", html_move_number(plies, root_side));
  else if (first_written && ply_index(start) == 1)
    std::snprintf(number, sizeof number, "%d.>`", html_move_number(plies, root_side));
  const bool check = side == WHITE ? king_attacked<BLACK>() : king_attacked<WHITE>();
  const char* figurine = figurine_move_text_checked(m, position.state(), check, side);
  const size_t used = std::strlen(html);
  std::snprintf(html + used, HTML_PV_CHARS - used, "%s%s%s%s%s", open, number, figurine, close,
                side == WHITE ? "`" : " ");
}

void strip_trailing_graves(char* html) {
  size_t length = std::strlen(html);
  while (length > 0 && html[length - 1] == '`') html[--length] = 0;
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
      if (!html_only_walk) start[i].move = walk.moves[i];
    }
    // Without a first move to make, the move of `side` is already on the board (and in the
    // start record): the record after it is evaluated all the same, so that the learning of
    // the next step compares with the present position rather than an older one.
    if (!html_only_walk) evaluate_after(&start[i + 1], side);
    // A first move into a forced recapture is marked: "*" in the sample lines, brown in HTML.
    const bool marked = i == 0 && walk.moves[0] && pv_text[0] && !html_only_walk &&
                        pv_mark_test(move_to(walk.moves[0]), start);
    if (marked && sample_output) std::strncat(pv_text, "*", sizeof pv_text - std::strlen(pv_text) - 1);
    if (html && walk.moves[i] && i < html_moves && (i >= 1 || with_first) && std::strlen(html) < HTML_PV_FULL_CHARS)
      append_html_move(html, walk, i, side, start, with_first, green_first, red_first, marked);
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
  if (html) strip_trailing_graves(html);
  return pv_text;
}

void build_pv_html(int side, uint64_t first_move, PlyRecord* start, int walk_moves, int html_moves, bool with_first,
                   char* html, bool green_first, bool red_first) {
  const int64_t countdown = node_countdown;
  html_only_walk = true;
  build_pv_text(side, first_move, start, walk_moves, html_moves, with_first, html, green_first, red_first);
  html_only_walk = false;
  node_countdown = countdown;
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
  if (!live && html_log) write_html_line_row(line, line_index);
}
