// The packed piece-square sum and the refresh of every derived field from the board words.
#include "eval/eval_tables.h"
#include "position/position.h"

int64_t compute_pst_score(const Position *p) {
  int64_t score = 0x80008000LL;
  for (int sq = 0; sq < 64; ++sq) {
    PieceWord w = p->at(sq);
    if (w) score += piece_square_table[word_code(w) - 2][sq];
  }
  return score + castling_rights_value(p->castling);
}

namespace {
void refresh_state(Position *p, int side) {
  p->pst_score = compute_pst_score(p);
  for (uint64_t &set : p->bitboards) set = 0;
  p->occupied = 0;
  for (int sq = 0; sq < 64; ++sq) {
    int code = word_code(p->at(sq));
    if (code == EMPTY) continue;
    p->bitboards[code & 1] |= square_bit(sq);
    p->bitboards[code] |= square_bit(sq);
    p->occupied |= square_bit(sq);
  }
  p->key = compute_key(p, side);
  p->pawn_key = compute_pawn_key(p);
  p->material_key = compute_material_key(p);
  p->material_bias = 0;
  // A side without a king gets a square off the board; the FEN parser refuses such positions.
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    uint64_t kings = p->bitboards[WHITE_KING + colour];
    p->king_square[colour] = kings ? lowest_square(kings) : NO_SQUARE;
  }
}
}  // namespace

void refresh_position_state(Position *p) { refresh_state(p, side_to_move); }
void refresh_record_state(Position *p, int side) { refresh_state(p, side); }
