// Make and unmake for White (_w) and Black (_b) moves on the global position. The move word
// must come from a generator, a decoder or a parser with board bits; no legality test is made and
// side_to_move is not changed. make_move_w runs the periodic node hook every 4096 White moves.
#pragma once
#include "position/move.h"
#include "position/position.h"

void make_move_w(Move m, UndoRecord *out);
void make_move_b(Move m, UndoRecord *out);
// Everything but castling, and no node hook (make_move_light_w still counts the move).
void make_move_light_w(Move m, UndoRecord *out);
void make_move_light_b(Move m, UndoRecord *out);
// Takes back the last move made with the record its make filled.
void unmake_move_w(Move m, const UndoRecord *saved);
void unmake_move_b(Move m, const UndoRecord *saved);

// Colour-generic forms for code written once per colour.
template <int Us> inline void make_move(Move m, UndoRecord *out) {
  if constexpr (Us == WHITE) make_move_w(m, out); else make_move_b(m, out);
}
template <int Us> inline void unmake_move(Move m, const UndoRecord *saved) {
  if constexpr (Us == WHITE) unmake_move_w(m, saved); else unmake_move_b(m, saved);
}

// The key after a move, good enough to warm the child's hash line long before the move is made:
// castling rights, en passant squares, promotions and en passant captures are left out, so a
// rare guess is wrong and only costs its warm-up. `base` is moved_key_base() of the position.
inline uint64_t moved_key_base() {
  const uint64_t ep = position.ep_square ? zobrist_ep[position.ep_square & 7] : 0;
  return position.key ^ SIDE_KEY ^ ep;
}
inline uint64_t moved_key(uint64_t base, Move m) {
  const unsigned to = unsigned(m) & 63, from = unsigned(m >> 10) & 63;
  const unsigned mover = unsigned(position.board[from + BOARD_OFFSET]) & 15;
  const unsigned victim = unsigned(position.board[to + BOARD_OFFSET]) & 15;
  const uint64_t *keys = &zobrist_pieces[0][0];
  uint64_t key = base ^ keys[(mover - 2) * 64 + from] ^ keys[(mover - 2) * 64 + to];
  if (victim) key ^= keys[(victim - 2) * 64 + to];
  return key;
}
