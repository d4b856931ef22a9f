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
