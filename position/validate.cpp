// The validity test of the game position before a search.
#include "eval/evaluate.h"
#include "position/fen.h"
#include "search/ply_record.h"

namespace {

// A square matches only when its whole piece word equals the table word for the code, not just its
// code bits.
bool word_is(int square, int code) { return position.at(square) == piece_words[code]; }

bool castling_matches_board() {
  // Each right needs the king on its home square and the matching rook in its corner; for example,
  // CASTLE_WQ needs the white king on e1 and a white rook on a1.
  int c = position.castling;
  if ((c & (CASTLE_WK | CASTLE_WQ)) && !word_is(SQ_E1, WHITE_KING)) return false;
  if ((c & CASTLE_WK) && !word_is(SQ_H1, WHITE_ROOK)) return false;
  if ((c & CASTLE_WQ) && !word_is(SQ_A1, WHITE_ROOK)) return false;
  if ((c & (CASTLE_BK | CASTLE_BQ)) && !word_is(SQ_E8, BLACK_KING)) return false;
  if ((c & CASTLE_BK) && !word_is(SQ_H8, BLACK_ROOK)) return false;
  if ((c & CASTLE_BQ) && !word_is(SQ_A8, BLACK_ROOK)) return false;
  return true;
}

bool en_passant_matches_board() {
  int e = position.ep_square;
  if (!e) return true;
  // The stored square must be the one the FEN code itself derives for this board and side to move;
  // a square it would drop counts as a mismatch.
  return fen_en_passant_square(&position, side_to_move, e) == e;
}

}  // namespace

bool validate_position() {
  if (side_to_move != WHITE && side_to_move != BLACK) return false;
  if (!castling_matches_board()) return false;
  if (!en_passant_matches_board()) return false;
  // The clock counts reversible half moves, so it can never exceed the number of keys already in
  // the history.
  if (position.halfmove_clock < 0 || position.halfmove_clock > position.history_count) return false;
  if (position.key != compute_key(&position, side_to_move)) return false;
  if (position.pawn_key != compute_pawn_key(&position)) return false;
  if (position.material_key != compute_material_key(&position)) return false;
  if (count_squares(position.bitboards[WHITE_KING]) != 1 ||
      count_squares(position.bitboards[BLACK_KING]) != 1)
    return false;
  // Impossible material would read past the evaluation's material table.
  if (!possible_material(&position)) return false;
  // Evaluating the root fills its attack sets; if the side to move attacks the other king, the
  // side that just moved left its king in check.
  PlyRecord *root = &ply_stack[1];
  root->side = side_to_move;
  root->sign = side_to_move == WHITE ? 1 : -1;
  root->neg_sign = -root->sign;
  evaluate(root);
  uint64_t mover_attacks = side_to_move == WHITE ? root->attacks_w : root->attacks_b;
  return (mover_attacks & square_bit(position.king_square[side_to_move ^ 1])) == 0;
}
