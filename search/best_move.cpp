#include "search/best_move.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/globals.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "position/fen.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/pv_search_colour.h"
#include "search/root_search.h"
#include "tablebase/tb_services.h"

using namespace by_colour;

namespace {

constexpr int MOVE_TEXT_CHARS = 8;

void raise_countdown(int64_t at_least) {
  if (node_countdown < at_least) node_countdown = at_least;
}

bool randomizer_marked(uint64_t key) {
  return (randomizer_bitmap[(key >> 3) & 0x3fffff] >> (key & 7)) & 1;
}
void randomizer_set(uint64_t key, bool on) {
  unsigned char& byte = randomizer_bitmap[(key >> 3) & 0x3fffff];
  const unsigned char bit = (unsigned char)(1u << (key & 7));
  byte = on ? (unsigned char)(byte | bit) : (unsigned char)(byte & ~bit);
}


// With the randomizer on, a best move into an already visited position first clears the marks
// of every root move's position, so that the randomizer keeps steering away from repetition.
template <int Us> void unmark_root_positions() {
  for (int k = 0; k < ROOT_MOVES_SIZE && root_moves[k].move; k++) {
    UndoRecord undo;
    raise_countdown(3);
    make_move<Us>(root_moves[k].move, &undo);
    randomizer_set(position.key, false);
    unmake_move<Us>(root_moves[k].move, &undo);
  }
}

template <int Us> void send_best_move_of() {
  constexpr int Them = 1 - Us;
  const Move best = root_moves[0].move;
  char best_text[MOVE_TEXT_CHARS];
  std::snprintf(best_text, sizeof best_text, "%s", best_move_text());

  UndoRecord best_undo;
  raise_countdown(2);
  make_move<Us>(best, &best_undo);
  if (randomizer_bitmap) {
    if (randomizer_marked(position.key)) {
      log_note("best move re-visits position");
      unmake_move<Us>(best, &best_undo);
      unmark_root_positions<Us>();
      raise_countdown(2);
      make_move<Us>(best, &best_undo);
    }
    randomizer_set(position.key, true);
  }
  // The opponent's expected reply, from the table entries of the position after the best move.
  const Move reply = stored_move<Them>(false);
  if (reply) {
    UndoRecord reply_undo;
    raise_countdown(2);
    make_move<Them>(reply, &reply_undo);
    ponder_key = position.key;
    unmake_move<Them>(reply, &reply_undo);
    unmake_move<Us>(best, &best_undo);
    char reply_text[MOVE_TEXT_CHARS];
    std::snprintf(reply_text, sizeof reply_text, "%s", move_text(reply));
    if (bestmove_pending) send_line("bestmove %s ponder %s", best_text, reply_text);
    else log_note("bestmove %s ponder %s (filtered out)", best_text, reply_text);
  } else {
    unmake_move<Us>(best, &best_undo);
    if (bestmove_pending) send_line("bestmove %s", best_text);
    else log_note("bestmove %s (filtered out)", best_text);
  }
  send_to_children("stop");
  bestmove_pending = false;
}

AutoPlayMaterial count_material() {
  const uint64_t* bb = position.bitboards;
  AutoPlayMaterial m{};
  m.white_minors = count_squares(bb[WHITE_KNIGHT] | bb[WHITE_BISHOP]);
  m.black_minors = count_squares(bb[BLACK_KNIGHT] | bb[BLACK_BISHOP]);
  m.rooks = count_squares(bb[WHITE_ROOK] | bb[BLACK_ROOK]);
  m.queens = count_squares(bb[WHITE_QUEEN] | bb[BLACK_QUEEN]);
  m.pawns = count_squares(bb[WHITE_PAWN] | bb[BLACK_PAWN]);
  return m;
}

// A score of 0 confirmed by the fifty-move count, a repetition or a drawn tablebase position.
bool zero_score_drawn() {
  const int clock = position.halfmove_clock;
  if (clock >= 40) return true;
  if (clock >= 4) {
    int repeats = 0;
    const int positions = (clock - 2) / 2;
    for (int n = 0, i = 4; n < positions && position.history_count - i >= 0; n++, i += 2)
      if (position.key_history[position.history_count - i] == position.key) repeats++;
    if (repeats >= 2) return true;
  }
  int value = 1;
  return board_piece_count() <= tb_max_pieces && tb_probe(&value, side_to_move) &&
         value == 0;
}

void play_best_move() {
  const RootMove& best = root_moves[0];
  char best_text[MOVE_TEXT_CHARS];
  std::snprintf(best_text, sizeof best_text, "%s", best_move_text());
  // The move joins the game and the stored position command, so that the next search starts
  // from the position after it.
  if (!play_game_move(best_text, position_command, sizeof position_command))
    log_note("auto-play move %s not played", best_text);

  const AutoPlayMaterial material = count_material();
  const bool drawn = best.score == 0 && zero_score_drawn();
  char result[24];
  auto_play_result(result, sizeof result, best.move != 0, best.score, drawn, material);
  const int sum = auto_play_material_sum(material);
  if (depth_limit < 200 && (depth_limit & 1))
    send_line_always("%s %" PRIu64 " %1.1lf %s %d", best_text, reported_node_count(),
                     display_depth(best.depth) + 0.5, result, sum);
  else
    send_line_always("%s %" PRIu64 " %d %s %d", best_text, reported_node_count(), display_depth(best.depth), result,
                     sum);
  log_note("best move: 0x%" PRIx64, best.move);
}

}  // namespace

void send_best_move() {
  if (goe_mode) {
    // The move is played once, by the search that owes it; a later stop or ponderhit finds
    // nothing owed and prints nothing.
    if (bestmove_pending) play_best_move();
    bestmove_pending = false;
    return;
  }
  // Only a go that still owes its answer prints it: an idle "stop" or "ponderhit" says nothing,
  // and the root moves of an earlier search are never made on a game that has moved on since.
  if (!bestmove_pending) {
    log_note("bestmove %s (filtered out)", best_move_text());
    return;
  }
  if (!root_moves[0].move) {
    send_line("bestmove 0000");
    bestmove_pending = false;
    return;
  }
  if (side_to_move == WHITE) send_best_move_of<WHITE>();
  else send_best_move_of<BLACK>();
}

const char* best_move_text() {
  static char text[8];
  write_move_text(root_moves[0].move, text);
  return text;
}
