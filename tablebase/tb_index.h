// Index conventions shared by every table's index functions: the square lists the probe fills,
// the index-function signature, the constant square tables of the folds, and the king-pair
// numbering. All tables here are compile-time constants built from their rules.
#pragma once

#include <array>
#include <cstdint>

// Squares of one colour's men in fixed slots by kind. Only the slots of the pieces a table has
// are read; the squares within one kind may come in any order.
struct TbSquareList {
  int32_t square[16];
};

constexpr int TB_SLOT_PAWN = 0;
constexpr int TB_SLOT_KNIGHT = 3;
constexpr int TB_SLOT_BISHOP = 6;
constexpr int TB_SLOT_ROOK = 9;
constexpr int TB_SLOT_QUEEN = 12;
constexpr int TB_SLOT_KING = 15;

constexpr int TB_NO_EP = 127;  // the en-passant argument when no capture is possible

// (first group's squares, second group's squares, en-passant square or 127, invert 0/1) -> entry.
using TbIndexFn = uint64_t (*)(const TbSquareList* first, const TbSquareList* second, int ep, int invert);

// Returned for input no legal position produces (touching kings): always at or above any length,
// so the probe's length test turns it into a miss instead of a read outside the prefix tables.
constexpr uint64_t TB_INDEX_INVALID = ~uint64_t{0};

// Piece kinds of the enumeration, in the order "pPNBRQ": p is a pawn that only has to avoid the
// reference king's square, P a pawn that must not attack the reference king either.
enum EnumKind : int { ENUM_p = 0, ENUM_P = 1, ENUM_N = 2, ENUM_B = 3, ENUM_R = 4, ENUM_Q = 5 };
constexpr int ENUM_KIND_COUNT = 6;

constexpr int tb_file(int square) { return square & 7; }
constexpr int tb_rank(int square) { return square >> 3; }

using TbSquareTable = std::array<int32_t, 64>;
using TbSquareFlags = std::array<uint8_t, 64>;

constexpr TbSquareTable tb_make_square_table(int32_t (*rule)(int)) {
  TbSquareTable table{};
  for (int s = 0; s < 64; ++s) table[s] = rule(s);
  return table;
}

constexpr TbSquareFlags tb_make_square_flags(bool (*rule)(int)) {
  TbSquareFlags table{};
  for (int s = 0; s < 64; ++s) table[s] = rule(s) ? 1 : 0;
  return table;
}

// Mirror in the a1-h8 diagonal.
inline constexpr TbSquareTable sq_transpose =
    tb_make_square_table([](int s) -> int32_t { return 8 * tb_file(s) + tb_rank(s); });
// Brings a king on files e-h to files a-d.
inline constexpr TbSquareTable file_fold_xor =
    tb_make_square_table([](int s) -> int32_t { return tb_file(s) >= 4 ? 7 : 0; });
// Brings a king into the quadrant a1-d4.
inline constexpr TbSquareTable quadrant_fold_xor = tb_make_square_table(
    [](int s) -> int32_t { return (tb_file(s) >= 4 ? 7 : 0) + (tb_rank(s) >= 4 ? 56 : 0); });
inline constexpr int32_t rank_flip_xor[2] = {0, 56};
inline constexpr TbSquareFlags in_fold_triangle =
    tb_make_square_flags([](int s) { return tb_rank(s) <= tb_file(s) && tb_file(s) <= 3; });
inline constexpr TbSquareFlags off_diagonal =
    tb_make_square_flags([](int s) { return tb_file(s) != tb_rank(s); });
inline constexpr TbSquareFlags on_or_below_diagonal =
    tb_make_square_flags([](int s) { return tb_file(s) >= tb_rank(s); });

constexpr int16_t TB_NO_KING_PAIR = 4000;
constexpr int TB_KING_PAIRS_PAWNLESS = 462;
constexpr int TB_KING_PAIRS_PAWN = 1806;

using TbKingPairTable = std::array<std::array<int16_t, 64>, 64>;

constexpr bool tb_kings_apart(int a, int b) {
  int df = tb_file(a) - tb_file(b), dr = tb_rank(a) - tb_rank(b);
  return (df > 1 || df < -1) || (dr > 1 || dr < -1);
}

// Numbers the pairs (mover's king K, reference king k) that the fold can leave, in increasing
// order of 64 * K + k; every other pair is TB_NO_KING_PAIR.
constexpr TbKingPairTable tb_make_king_pairs(bool (*allowed)(int, int)) {
  TbKingPairTable table{};
  int16_t next = 0;
  for (int K = 0; K < 64; ++K)
    for (int k = 0; k < 64; ++k)
      table[K][k] = tb_kings_apart(K, k) && allowed(K, k) ? next++ : TB_NO_KING_PAIR;
  return table;
}

inline constexpr TbKingPairTable king_pair_pawnless = tb_make_king_pairs([](int K, int k) {
  if (!in_fold_triangle[K]) return false;
  return off_diagonal[K] != 0 || on_or_below_diagonal[k] != 0;
});
inline constexpr TbKingPairTable king_pair_pawn =
    tb_make_king_pairs([](int K, int k) { return tb_file(K) <= 3; });
