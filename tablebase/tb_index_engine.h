// The one generic index function. Each instantiation is specialised by its recipe: the slots it
// reads, the kinds, tables, ranges and multipliers are constants of that instantiation, and the
// loops run over compile-time bounds.
#pragma once

#include <cstdint>
#include <utility>

#include "tablebase/tb_enum.h"
#include "tablebase/tb_index.h"
#include "tablebase/tb_recipe.h"

namespace tb_engine {

inline void sort_squares(int* s, int count) {
  if (count > 1 && s[0] > s[1]) std::swap(s[0], s[1]);
  if (count > 2) {
    if (s[1] > s[2]) std::swap(s[1], s[2]);
    if (s[0] > s[1]) std::swap(s[0], s[1]);
  }
}

inline uint32_t combination_number(const uint32_t* sorted, int count) {
  if (count == 1) return sorted[0];
  if (count == 2) return tb_choose2(sorted[1]) + sorted[0];
  return tb_choose3(sorted[2]) + tb_choose2(sorted[1]) + sorted[0];
}

inline const uint32_t* prefix_table(bool pawns, int size, const int8_t* kinds) {
  if (size == 1) return (pawns ? prefix_single_pawn : prefix_single_pawnless)[kinds[0]];
  if (size == 2) return (pawns ? prefix_pair_pawn : prefix_pair_pawnless)[kinds[0]][kinds[1]];
  return (pawns ? prefix_triple_pawn : prefix_triple_pawnless)[kinds[0]][kinds[1]][kinds[2]];
}

// Group offset: the king pair's first value in the group's prefix table plus the group's number
// inside the block, its runs forming a mixed-radix number. `squares` holds each run's squares in
// run order; identical pieces are sorted here.
inline uint32_t group_offset(bool pawns, const TbRun* runs, int run_count, const int8_t* kinds, int size,
                             int* squares, int K, int k, int kp) {
  uint32_t number = 0;
  int* s = squares;
  for (int r = 0; r < run_count; ++r) {
    int t = runs[r].kind, count = runs[r].count;
    const TbOrdinalTable& ordinal = *enum_ordinal[t];
    uint32_t king_taken = ordinal[k][K] != TB_NO_ORDINAL ? 1 : 0;
    sort_squares(s, count);
    uint32_t o[3] = {};
    for (int i = 0; i < count; ++i) o[i] = ordinal[k][s[i]] - (king_taken && K < s[i] ? 1 : 0);
    uint32_t run_range = tb_combination_range(enum_count[t][k] - king_taken, count);
    number = number * run_range + combination_number(o, count);
    s += count;
  }
  return prefix_table(pawns, size, kinds)[kp] + number;
}

// Number of a plain run: each square less `base` and less the excluded squares below it.
inline uint32_t plain_number(int* s, int count, int base, const int* excluded, int excluded_count) {
  sort_squares(s, count);
  uint32_t n[3] = {};
  for (int i = 0; i < count; ++i) {
    int below = 0;
    for (int j = 0; j < excluded_count; ++j) below += excluded[j] < s[i] ? 1 : 0;
    n[i] = uint32_t(s[i] - base - below);
  }
  return combination_number(n, count);
}

// Squares of the men set in `mask`.
inline int gather(const int* men, int men_count, uint32_t mask, int* out) {
  int n = 0;
  for (int i = 0; i < men_count; ++i)
    if (mask & (1u << i)) out[n++] = men[i];
  return n;
}

// En-passant positions, numbered above all normal values. `sq` holds the folded men, e the folded
// en-passant square. The first group's pawns move towards rank 8 in the folded frame.
template <TbRecipe R>
uint64_t index_en_passant(int* sq, int e) {
  constexpr bool up = R.mover == 0;
  const int moved = up ? e - 8 : e + 8;
  const int crossed = up ? e + 8 : e - 8;  // the square the moved pawn came from
  const int east = up ? e - 7 : e + 9;     // capturer that takes towards file a
  const int west = up ? e - 9 : e + 7;     // capturer that takes towards file h
  const int K = sq[0], k = sq[1];
  const int kp = king_pair_pawn[K][k];
  if (kp == TB_NO_KING_PAIR) return TB_INDEX_INVALID;

  uint64_t index = kp;
  if constexpr (R.ep_head_size > 0) {
    int head[3];
    int n = 0;
    for (int r = 0; r < R.ep_head_runs; ++r)
      for (int i = 0; i < R.ep_head[r].count; ++i) head[n++] = sq[R.ep_head[r].man + i];
    index = group_offset(true, R.ep_head, R.ep_head_runs, R.ep_head_kinds, R.ep_head_size, head, K, k, kp);
  }

  int group_pawns[3], plain_pawns[3];
  int group_pawn_count = 0, plain_pawn_count = 0;
  for (int r = 0; r < R.group_runs; ++r)
    if (R.group[r].kind <= ENUM_P)
      for (int i = 0; i < R.group[r].count; ++i) group_pawns[group_pawn_count++] = sq[R.group[r].man + i];
  for (int r = 0; r < R.plain_runs; ++r)
    if (R.plain[r].kind <= ENUM_P)
      for (int i = 0; i < R.plain[r].count; ++i) plain_pawns[plain_pawn_count++] = sq[R.plain[r].man + i];

  for (int r = 0; r < R.plain_runs; ++r) {
    if (R.plain[r].kind <= ENUM_P) continue;
    int excluded[TB_MAX_MEN + 2];
    int n = gather(sq, R.men, R.plain_excluded[r], excluded);
    excluded[n++] = e;
    excluded[n++] = crossed;
    int squares[3];
    for (int i = 0; i < R.plain[r].count; ++i) squares[i] = sq[R.plain[r].man + i];
    index = index * R.ep_plain_range[r] + plain_number(squares, R.plain[r].count, 0, excluded, n);
  }

  // The capturer: the lowest group pawn that stands beside the moved pawn without wrapping
  // around the board's edge. Without one (or without the moved pawn) the en-passant square
  // belongs to no position of the table: no entry rather than another position's.
  sort_squares(group_pawns, group_pawn_count);
  int capturer = -1, code = 0;
  for (int i = group_pawn_count - 1; i >= 0; --i) {
    int p = group_pawns[i];
    if (p == east && tb_file(p) != 0) capturer = i, code = tb_file(p) - 1;
    else if (p == west && tb_file(p) != 7) capturer = i, code = tb_file(p) + 7;
  }
  // The moved pawn may come in any of the plain pawn slots.
  int moved_at = -1;
  for (int i = 0; i < plain_pawn_count; ++i)
    if (plain_pawns[i] == moved) moved_at = i;
  if (capturer < 0 || moved_at < 0) return TB_INDEX_INVALID;

  if (plain_pawn_count > 1) {
    int others[2], other_count = 0;
    for (int i = 0; i < plain_pawn_count; ++i)
      if (i != moved_at) others[other_count++] = plain_pawns[i];
    int excluded[6] = {moved, e, crossed};
    int n = 3;
    for (int i = 0; i < group_pawn_count; ++i) excluded[n++] = group_pawns[i];
    uint32_t range = tb_combination_range(48 - n, other_count);
    index = index * range + plain_number(others, other_count, 8, excluded, n);
  }
  if (group_pawn_count > 1) {
    int others[2], other_count = 0;
    for (int i = 0; i < group_pawn_count; ++i)
      if (i != capturer) others[other_count++] = group_pawns[i];
    int excluded[4] = {group_pawns[capturer], moved, e, crossed};
    index = index * tb_combination_range(44, other_count) + plain_number(others, other_count, 8, excluded, 4);
  }
  return R.normal_range + index * 14 + uint32_t(code);
}

}  // namespace tb_engine

// The index function of one table side.
template <TbRecipe R>
uint64_t tb_index(const TbSquareList* first, const TbSquareList* second, int ep, int invert) {
  static_assert(R.valid);
  using namespace tb_engine;
  if constexpr (R.swap_lists != 0) {
    const TbSquareList* swap = first;
    first = second;
    second = swap;
    invert ^= 1;
  }
  const TbSquareList* lists[2] = {first, second};
  int sq[TB_MAX_MEN];
  sq[0] = lists[R.mover]->square[TB_SLOT_KING];
  sq[1] = lists[1 - R.mover]->square[TB_SLOT_KING];
  for (int r = 0; r < R.group_runs; ++r)
    for (int i = 0; i < R.group[r].count; ++i) sq[R.group[r].man + i] = lists[R.group[r].list]->square[R.group[r].slot + i];
  for (int r = 0; r < R.plain_runs; ++r)
    for (int i = 0; i < R.plain[r].count; ++i) sq[R.plain[r].man + i] = lists[R.plain[r].list]->square[R.plain[r].slot + i];

  // Fold: the mover's king to files a-d (with pawns; the ranks follow `invert`), or to the
  // triangle a1-d1-d4 with the other king on or below the diagonal when the mover's is on it.
  int x = R.pawns ? file_fold_xor[sq[0]] ^ rank_flip_xor[invert & 1] : quadrant_fold_xor[sq[0]];
  for (int i = 0; i < R.men; ++i) sq[i] ^= x;
  if constexpr (R.pawns == 0) {
    if (!(in_fold_triangle[sq[0]] && (off_diagonal[sq[0]] || on_or_below_diagonal[sq[1]])))
      for (int i = 0; i < R.men; ++i) sq[i] = sq_transpose[sq[i]];
  }
  if constexpr (R.en_passant != 0) {
    if (ep != TB_NO_EP) return index_en_passant<R>(sq, ep ^ x);
  }

  // The king pair and the group are looked up in the lookup frame.
  constexpr int frame = R.mirror ? 56 : 0;
  const int K = sq[0] ^ frame, k = sq[1] ^ frame;
  const int kp = tb_king_pairs(R.pawns)[K][k];
  if (kp == TB_NO_KING_PAIR) return TB_INDEX_INVALID;

  uint64_t index = uint32_t(kp);
  if constexpr (R.group_size > 0) {
    int group[3];
    for (int i = 0; i < R.group_size; ++i) group[i] = sq[2 + i] ^ frame;
    index = group_offset(R.pawns, R.group, R.group_runs, R.group_kinds, R.group_size, group, K, k, kp);
  }
  for (int r = 0; r < R.plain_runs; ++r) {
    int excluded[TB_MAX_MEN] = {};  // only the first n are read
    int n = gather(sq, R.men, R.plain_excluded[r], excluded);
    int squares[3];
    for (int i = 0; i < R.plain[r].count; ++i) squares[i] = sq[R.plain[r].man + i];
    int base = R.plain[r].kind <= ENUM_P ? 8 : 0;
    index = index * R.plain_range[r] + plain_number(squares, R.plain[r].count, base, excluded, n);
  }
  return index;
}
