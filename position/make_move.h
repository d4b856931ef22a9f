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

// The key after a move, good enough to warm the child's hash line long before the move is made,
// read from the move word alone: its mover type, squares and captured type pick the piece keys
// (`own` and `enemy`, the zobrist_by_type rows of the mover's colour and of the other; a captured
// type of 0 picks a zero key). Castling rights, en passant squares, promotions and en passant
// captures are left out, so a rare guess is wrong and only costs its warm-up. `base` is
// moved_key_base() of the position.
inline uint64_t moved_key_base() {
  const uint64_t ep = position.ep_square ? zobrist_ep[position.ep_square & 7] : 0;
  return position.key ^ SIDE_KEY ^ ep;
}
// The form for a move without a captured piece.
inline uint64_t quiet_moved_key(uint64_t base, Move m, const uint64_t *own) {
  const unsigned to = unsigned(m) & 63, from = unsigned(m >> 10) & 63, mover_row = unsigned(m) & 0x1c0;
  return base ^ own[mover_row | from] ^ own[mover_row | to];
}
inline uint64_t moved_key(uint64_t base, Move m, const uint64_t *own, const uint64_t *enemy) {
  const unsigned to = unsigned(m) & 63, victim_row = unsigned(m >> 21) & 0x1c0;
  return quiet_moved_key(base, m, own) ^ enemy[victim_row | to];
}
// The key rows of the colour of the piece on the move's from-square, and of the other colour.
inline const uint64_t *own_type_keys(Move m) { return zobrist_by_type[position.at((m >> 10) & 63) & 1][0]; }
inline const uint64_t *enemy_type_keys(const uint64_t *own) {
  return own == zobrist_by_type[0][0] ? zobrist_by_type[1][0] : zobrist_by_type[0][0];
}
inline uint64_t moved_key(uint64_t base, Move m) {
  const uint64_t *own = own_type_keys(m);
  return moved_key(base, m, own, enemy_type_keys(own));
}
