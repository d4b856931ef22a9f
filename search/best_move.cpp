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
    send_line("bestmove %s ponder %s", best_text, reply_text);
  } else {
    unmake_move<Us>(best, &best_undo);
    send_line("bestmove %s", best_text);
  }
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

// A side without a legal move has nothing to play: passing the move to the other side would
// corrupt the game, and the null move's text is no move a controller could play.
void report_no_legal_move() {
  const bool mated = side_to_move == WHITE ? king_attacked<WHITE>() : king_attacked<BLACK>();
  send_line_always("no legal move: %s", mated ? "checkmate" : "stalemate");
  log_note("auto-play: no legal move, nothing played");
}

// The move played on the game, or false when it could not be.
bool play_best_move() {
  const RootMove& best = root_moves[0];
  if (!best.move) {
    report_no_legal_move();
    return false;
  }
  char best_text[MOVE_TEXT_CHARS];
  std::snprintf(best_text, sizeof best_text, "%s", best_move_text());
  // The move joins the game and the stored position command, so that the next search starts
  // from the position after it.
  const bool played = play_game_move(best_text, position_command, sizeof position_command);
  if (!played) log_note("auto-play move %s not played", best_text);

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
  return played;
}

// The go is over, however it ended: the children, which search without a limit, stop and wait
// for the next go; after auto-play they also play the move, so that they search the same game.
void release_children(bool move_played) {
  send_to_children("stop");
  if (move_played) send_to_children("play %s", best_move_text());
}

}  // namespace

void send_best_move() {
  // Only a go that still owes its answer prints it: an idle "stop" or "ponderhit" says nothing,
  // and the root moves of an earlier search are never made on a game that has moved on since.
  if (!bestmove_pending) {
    log_note("bestmove %s (filtered out)", best_move_text());
    return;
  }
  bool move_played = false;
  if (goe_mode) move_played = play_best_move();
  else if (!root_moves[0].move) send_line("bestmove 0000");
  else if (side_to_move == WHITE) send_best_move_of<WHITE>();
  else send_best_move_of<BLACK>();
  bestmove_pending = false;
  release_children(move_played);
}

const char* best_move_text() {
  static char text[8];
  write_move_text(root_moves[0].move, text);
  return text;
}
