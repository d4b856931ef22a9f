// Make and unmake of a move on the global position, written once for either colour.
// Make updates every derived field incrementally and saves the state block in the caller's
// UndoRecord; unmake puts the board back and copies the state block back, recomputing nothing.
#include <cstring>

#include "eval/eval_tables.h"
#include "position/make_move.h"
#include "search/hash_table.h"
#include "search/node_hook.h"

namespace {

template <int Us> constexpr int own(int white_code) { return white_code + Us; }

// Takes a piece of the given colour off the material key, material_bias and (pawns, bishops)
// the pawn key. Bishops count by the colour of their square.
template <int Colour> inline void remove_material(Position &p, int code, int square) {
  if (code == own<Colour>(WHITE_PAWN)) {
    p.pawn_key ^= zobrist_pieces[code - 2][square];
    p.material_key -= material_increments[code - 2];
    p.material_bias -= piece_bias[code - 2];
  } else if (code == own<Colour>(WHITE_BISHOP)) {
    int dark = int((DARK_SQUARES >> square) & 1);
    int slot = dark ? own<Colour>(SLOT_WHITE_DARK_BISHOP) : code - 2;
    p.material_key -= material_increments[slot];
    p.material_bias -= piece_bias[slot];
    p.pawn_key ^= bishop_colour_keys[Colour][dark];
  } else {
    p.material_key -= material_increments[code - 2];
    p.material_bias -= piece_bias[code - 2];
  }
}

// The promoted piece replaces the pawn in the material key and material_bias; a bishop takes the
// slot and the pawn-key entry of its square colour, so that bishop promotions (which the perft
// tool makes) keep the keys exact too.
template <int Us> inline void promote_material(Position &p, int code, int square) {
  constexpr int pawn = own<Us>(WHITE_PAWN);
  int slot = code - 2;
  if (code == own<Us>(WHITE_BISHOP)) {
    int dark = int((DARK_SQUARES >> square) & 1);
    if (dark) slot = own<Us>(SLOT_WHITE_DARK_BISHOP);
    p.pawn_key ^= bishop_colour_keys[Us][dark];
  }
  p.material_key += material_increments[slot] - material_increments[pawn - 2];
  p.material_bias += piece_bias[slot] - piece_bias[pawn - 2];
}

// The rook of a castling move: h1 to f1 or a1 to d1 (h8 to f8 or a8 to d8).
template <int Us> inline void castling_rook_squares(int king_to, int *from, int *to) {
  constexpr int base = Us == WHITE ? 0 : 56;
  const bool king_side = (king_to & 7) == 6;
  *from = base + (king_side ? 7 : 0);
  *to = base + (king_side ? 5 : 3);
}

// Moves the castling rook from `from` to `to` on the board and in the bitboards.
template <int Us> inline void shift_castling_rook(Position &p, int from, int to) {
  constexpr int rook = own<Us>(WHITE_ROOK);
  const uint64_t ft = square_bit(from) | square_bit(to);
  p.bitboards[Us] ^= ft;
  p.bitboards[rook] ^= ft;
  p.occupied ^= ft;
  p.at(to) = piece_words[rook];
  p.at(from) = 0;
}

template <int Us> inline void move_castling_rook(Position &p, int king_to) {
  constexpr int rook = own<Us>(WHITE_ROOK);
  int from, to;
  castling_rook_squares<Us>(king_to, &from, &to);
  shift_castling_rook<Us>(p, from, to);
  p.pst_score += piece_square_table[rook - 2][to] - piece_square_table[rook - 2][from];
  p.key ^= zobrist_pieces[rook - 2][from] ^ zobrist_pieces[rook - 2][to];
}

template <int Us> inline void unmove_castling_rook(Position &p, int king_to) {
  int from, to;
  castling_rook_squares<Us>(king_to, &from, &to);
  shift_castling_rook<Us>(p, to, from);
}

// A pawn of the given colour directly beside the square on its rank.
template <int Colour> inline bool pawn_beside(const Position &p, int square) {
  uint64_t beside = ((square_bit(square) & ~0x0101010101010101ULL) >> 1) |
                    ((square_bit(square) & ~0x8080808080808080ULL) << 1);
  return (p.bitboards[own<Colour>(WHITE_PAWN)] & beside) != 0;
}

// Warms the cache for the hash probe of the new position. Integer arithmetic on the address:
// before the hash memory exists the pointer is null and nothing is read.
inline void prefetch_hash_line(uint64_t key) {
  uintptr_t address = reinterpret_cast<uintptr_t>(hash_table) + uintptr_t((key & hash_mask) * 8);
  __builtin_prefetch(reinterpret_cast<const void *>(address), 0, 0);
}

template <int Us, bool WithCastling> inline void make_move_body(Move m, UndoRecord *out) {
  constexpr int Them = Us ^ 1;
  constexpr int pawn = own<Us>(WHITE_PAWN), king = own<Us>(WHITE_KING);
  Position &p = position;
  const int f = move_from(m), t = move_to(m);
  const int c = word_code(p.at(f));

  std::memcpy(out, p.state(), sizeof(UndoRecord));
  if (p.history_count < KEY_HISTORY_SIZE) p.key_history[p.history_count] = p.key;
  p.history_count += 1;
  p.halfmove_clock += 1;

  // Most positions of a search have no castling rights left to lose.
  if (const int old_rights = p.castling) {
    const int new_rights = old_rights & castle_masks[f] & castle_masks[t];
    const int removed = old_rights ^ new_rights;
    p.castling = new_rights;
    p.key ^= zobrist_castling[removed];
    p.pawn_key ^= zobrist_castling[removed];
    p.pst_score += castling_rights_score[removed];
  }

  if (p.ep_square) {
    p.key ^= zobrist_ep[p.ep_square & 7];
    p.ep_square = 0;
  }

  const int k = word_code(p.at(t));
  const uint64_t ft = square_bit(f) | square_bit(t);
  p.at(f) = 0;
  p.bitboards[Us] ^= ft;
  p.bitboards[c] ^= ft;
  p.occupied ^= ft;
  p.at(t) = piece_words[c];
  p.pst_score += piece_square_table[c - 2][t] - piece_square_table[c - 2][f];
  const uint64_t step_key = zobrist_pieces[c - 2][f] ^ zobrist_pieces[c - 2][t];
  p.key ^= step_key;
  if (c == pawn || c == king) p.pawn_key ^= step_key;
  if (c == king) p.king_square[Us] = t;

  out->captured_code = k;
  p.captured_code = k;

  if (k) {
    p.occupied |= square_bit(t);
    p.bitboards[Them] ^= square_bit(t);
    p.bitboards[k] ^= square_bit(t);
    p.pst_score -= piece_square_table[k - 2][t];
    p.key ^= zobrist_pieces[k - 2][t];
    remove_material<Them>(p, k, t);
    p.halfmove_clock = 0;
  } else if (WithCastling && is_castling<Us>(m)) {
    p.halfmove_clock = 0;
    move_castling_rook<Us>(p, t);
  }

  if (c == pawn) {
    p.halfmove_clock = 0;
    if (is_en_passant(m)) {
      constexpr int victim = own<Them>(WHITE_PAWN);
      const int v = Us == WHITE ? t - 8 : t + 8;
      p.at(v) = 0;
      p.bitboards[Them] ^= square_bit(v);
      p.bitboards[victim] ^= square_bit(v);
      p.occupied ^= square_bit(v);
      p.pst_score -= piece_square_table[victim - 2][v];
      p.key ^= zobrist_pieces[victim - 2][v];
      p.pawn_key ^= zobrist_pieces[victim - 2][v];
      p.material_key -= material_increments[victim - 2];
      p.material_bias -= piece_bias[victim - 2];
    } else if (is_promotion<Us>(m)) {
      const int promoted = own<Us>(type_to_code[move_promotion_type(m)]);
      p.at(t) = piece_words[promoted];
      p.bitboards[pawn] ^= square_bit(t);
      p.bitboards[promoted] ^= square_bit(t);
      p.pawn_key ^= zobrist_pieces[pawn - 2][t];
      p.pst_score += piece_square_table[promoted - 2][t] - piece_square_table[pawn - 2][t];
      p.key ^= zobrist_pieces[pawn - 2][t] ^ zobrist_pieces[promoted - 2][t];
      promote_material<Us>(p, promoted, t);
    } else if ((f ^ t) == 16 && pawn_beside<Them>(p, t)) {
      p.ep_square = (f + t) / 2;
      p.key ^= zobrist_ep[p.ep_square & 7];
    }
  }

  p.key ^= SIDE_KEY;
  prefetch_hash_line(p.key);
}

template <int Us> inline void unmake_move_body(Move m, const UndoRecord *saved) {
  constexpr int Them = Us ^ 1;
  constexpr int pawn = own<Us>(WHITE_PAWN), king = own<Us>(WHITE_KING);
  Position &p = position;
  const int f = move_from(m), t = move_to(m);
  int c;
  if (is_promotion<Us>(m)) {
    p.bitboards[word_code(p.at(t))] ^= square_bit(t);
    p.bitboards[pawn] ^= square_bit(t);
    c = pawn;
  } else {
    c = word_code(p.at(t));
  }
  const int k = saved->captured_code;
  p.at(t) = piece_words[k];
  const uint64_t ft = square_bit(f) | square_bit(t);
  p.bitboards[Us] ^= ft;
  p.bitboards[c] ^= ft;
  p.occupied ^= square_bit(f);
  if (c == king) p.king_square[Us] = f;
  if (k) {
    p.bitboards[Them] |= square_bit(t);
    p.bitboards[k] |= square_bit(t);
  } else {
    p.occupied ^= square_bit(t);
    if (is_castling<Us>(m)) {
      unmove_castling_rook<Us>(p, t);
    } else if (is_en_passant(m)) {
      constexpr int victim = own<Them>(WHITE_PAWN);
      const int v = Us == WHITE ? t - 8 : t + 8;
      p.at(v) = piece_words[victim];
      p.bitboards[Them] |= square_bit(v);
      p.bitboards[victim] |= square_bit(v);
      p.occupied |= square_bit(v);
    }
  }
  p.at(f) = piece_words[c];
  std::memcpy(p.state(), saved, sizeof(UndoRecord));
}

}  // namespace

void make_move_w(Move m, UndoRecord *out) {
  if (--node_countdown <= 0) run_node_hook();
  make_move_body<WHITE, true>(m, out);
}
void make_move_b(Move m, UndoRecord *out) { make_move_body<BLACK, true>(m, out); }
void make_move_light_w(Move m, UndoRecord *out) {
  --node_countdown;
  make_move_body<WHITE, false>(m, out);
}
void make_move_light_b(Move m, UndoRecord *out) { make_move_body<BLACK, false>(m, out); }
void unmake_move_w(Move m, const UndoRecord *saved) { unmake_move_body<WHITE>(m, saved); }
void unmake_move_b(Move m, const UndoRecord *saved) { unmake_move_body<BLACK>(m, saved); }
