// What one index function computes, derived from its table's name and side: which list holds the
// mover's king, which pieces form the group and which are plain, in what order their numbers
// become digits, what each plain piece leaves out, and the ranges that follow. The generic index
// function (tb_index_engine.h) is instantiated once per recipe.
//
// All index functions share one scheme; the classes of tables differ only in a few choices that
// the builder reads off the name:
//   - the side to move's pieces form the group (enumerated relative to the other king); when it
//     has only its king, the other side's pawns form it (kind p), in pawnless tables nothing;
//   - plain pieces are digits in descending kind, except in three-against-three tables with pawns,
//     where they run in ascending kind;
//   - plain pieces leave out the squares numbered before them; in pawnless tables single pieces
//     are numbered before runs of two or three;
//   - tables with pawns on both sides number en-passant positions in a range of their own;
//   - a symmetric table with pawns serves its side 1 by the side-0 function of the colour-swapped
//     position.
#pragma once

#include <cstdint>

#include "tablebase/tb_enum.h"
#include "tablebase/tb_index.h"

constexpr int TB_MAX_MEN = 6;  // two kings and at most four more pieces

// Identical pieces of one list, numbered together as one digit.
struct TbRun {
  int8_t kind = 0;    // EnumKind; a plain pawn run is ENUM_p
  int8_t count = 0;   // 1 to 3 pieces
  int8_t list = 0;    // 0 the first group's list, 1 the second's
  int8_t slot = 0;    // the kind's first slot in the list
  int8_t man = 0;     // place of its first piece among the men (0 K, 1 k, then the pieces)
};

struct TbRecipe {
  int8_t valid = 0;
  int8_t pawns = 0;        // file fold and pawn king pairs, else quadrant and diagonal fold
  int8_t mover = 0;        // list whose king is the mover's king K
  int8_t swap_lists = 0;   // computed as side 0 of the position with colours exchanged
  int8_t mirror = 0;       // lookup frame: kings and group seen with the ranks mirrored
  int8_t en_passant = 0;   // pawns on both sides: en-passant positions numbered above the rest
  int8_t men = 2;

  int8_t group_runs = 0;   // runs of the group, most significant first
  TbRun group[3] = {};
  int8_t group_size = 0;
  int8_t group_kinds[3] = {};  // the group's kinds in descending order (prefix table)

  int8_t plain_runs = 0;   // runs of plain pieces, most significant first
  TbRun plain[4] = {};
  uint32_t plain_excluded[4] = {};  // men whose squares each run leaves out (bit per man)
  uint32_t plain_range[4] = {};

  // En passant: the group's non-pawn pieces form the head, numbered in the pawn prefix tables.
  int8_t ep_head_runs = 0;
  TbRun ep_head[3] = {};
  int8_t ep_head_size = 0;
  int8_t ep_head_kinds[3] = {};
  uint32_t ep_plain_range[4] = {};  // plain pieces also leave out the two crossed squares

  uint64_t normal_range = 0;  // number of index values without en passant
  uint64_t range = 0;         // number of index values the formula can give
};

// ---------------------------------------------------------------------------------------------

constexpr int tb_letter_index(char c) {
  switch (c) {
    case 'p': return 0;
    case 'n': return 1;
    case 'b': return 2;
    case 'r': return 3;
    default: return 4;  // 'q'
  }
}
constexpr int tb_letter_kind(int letter) { return letter == 0 ? ENUM_P : ENUM_N + letter - 1; }
constexpr int tb_letter_slot(int letter) { return 3 * letter; }

// Counts of p, n, b, r, q in each group of a table name "k<first>k<second>".
struct TbMaterial {
  int count[2][5] = {};
  int pieces[2] = {};
  constexpr bool has_pawns() const { return count[0][0] + count[1][0] > 0; }
};

constexpr TbMaterial tb_material_of(const char* name) {
  TbMaterial m;
  int list = -1;
  for (const char* c = name; *c; ++c) {
    if (*c == 'k') {
      ++list;
      continue;
    }
    ++m.count[list][tb_letter_index(*c)];
    ++m.pieces[list];
  }
  return m;
}

constexpr uint32_t tb_combination_range(uint32_t squares, int count) {
  return count == 1 ? squares : count == 2 ? tb_choose2(squares) : tb_choose3(squares);
}

constexpr int tb_popcount(uint32_t x) {
  int n = 0;
  for (; x; x &= x - 1) ++n;
  return n;
}

// Bit mask of the men of the given runs (of their pawns only, when asked).
constexpr uint32_t tb_run_men(const TbRun* runs, int count, bool pawns_only) {
  uint32_t mask = 0;
  for (int r = 0; r < count; ++r) {
    if (pawns_only && runs[r].kind > ENUM_P) continue;
    for (int i = 0; i < runs[r].count; ++i) mask |= 1u << (runs[r].man + i);
  }
  return mask;
}

constexpr int tb_run_count(const TbRun* runs, int count, bool pawns) {
  int n = 0;
  for (int r = 0; r < count; ++r)
    if ((runs[r].kind <= ENUM_P) == pawns) n += runs[r].count;
  return n;
}

// Number of en-passant values: the head (the group's non-pawn pieces in the pawn prefix tables,
// or the king pair), the plain pieces, the plain pawns besides the one that moved, the group's
// pawns besides the capturer, and the 14 capture codes.
constexpr uint64_t tb_ep_range(const TbRecipe& r) {
  int kinds[3] = {r.ep_head_kinds[0], r.ep_head_kinds[1], r.ep_head_kinds[2]};
  uint64_t range = r.ep_head_size == 0 ? TB_KING_PAIRS_PAWN : tb_group_total_of(true, r.ep_head_size, kinds);
  for (int i = 0; i < r.plain_runs; ++i)
    if (r.plain[i].kind > ENUM_P) range *= r.ep_plain_range[i];
  int group_pawns = tb_run_count(r.group, r.group_runs, true);
  int plain_pawns = tb_run_count(r.plain, r.plain_runs, true);
  if (plain_pawns > 1) range *= tb_combination_range(48 - 3 - group_pawns, plain_pawns - 1);
  if (group_pawns > 1) range *= tb_combination_range(44, group_pawns - 1);
  return range * 14;
}

// The group: the mover's pieces (pawns of kind P), or, when the mover has only its king, the other
// side's pawns (kind p). Runs of two or three lead the in-block number, then single pieces by
// descending kind; the prefix table is chosen by the kinds in descending order.
constexpr void tb_fill_group(TbRecipe& r, const TbMaterial& m, int side) {
  bool mover_group = m.pieces[side] > 0;
  int list = mover_group ? side : 1 - side;
  TbRun runs[5] = {};
  int n = 0;
  for (int letter = 4; letter >= 0; --letter) {
    int c = m.count[list][letter];
    if (c == 0 || (!mover_group && letter != 0)) continue;
    int kind = mover_group ? tb_letter_kind(letter) : ENUM_p;
    runs[n++] = TbRun{int8_t(kind), int8_t(c), int8_t(list), int8_t(tb_letter_slot(letter)), 0};
    for (int i = 0; i < c; ++i) r.group_kinds[r.group_size++] = int8_t(kind);
  }
  int man = 2;
  for (int want = 3; want >= 1; --want)
    for (int i = 0; i < n; ++i)
      if (runs[i].count == want) {
        runs[i].man = int8_t(man);
        man += runs[i].count;
        r.group[r.group_runs++] = runs[i];
      }
  r.men = int8_t(man);
  r.mirror = side == 1 && r.group_size > 0 && r.group_kinds[r.group_size - 1] <= ENUM_P;
}

// Plain pieces: the rest, all in the other side's list, as digits by descending kind (ascending
// when `ascending`).
constexpr void tb_fill_plain(TbRecipe& r, const TbMaterial& m, int side, bool ascending) {
  bool mover_group = m.pieces[side] > 0;
  int other = 1 - side;
  TbRun runs[5] = {};
  int n = 0;
  for (int letter = 4; letter >= 0; --letter) {
    int c = m.count[other][letter];
    if (c == 0 || (!mover_group && letter == 0)) continue;
    int kind = letter == 0 ? ENUM_p : tb_letter_kind(letter);
    runs[n++] = TbRun{int8_t(kind), int8_t(c), int8_t(other), int8_t(tb_letter_slot(letter)), 0};
  }
  for (int i = 0; i < n; ++i) {
    TbRun run = runs[ascending ? n - 1 - i : i];
    run.man = r.men;
    r.men = int8_t(r.men + run.count);
    r.plain[r.plain_runs++] = run;
  }
}

// What each plain run leaves out, and its range. A pawn leaves out the group's pawns; a piece the
// kings, the group, every pawn and the pieces numbered before it. Runs are numbered in digit
// order, except that in pawnless tables single pieces come before runs of two or three.
constexpr void tb_fill_exclusions(TbRecipe& r) {
  int order[4] = {};
  int placed = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < r.plain_runs; ++i) {
      bool first_pass = r.pawns || r.plain[i].count == 1;
      if (first_pass == (pass == 0)) order[placed++] = i;
    }
  uint32_t group_men = tb_run_men(r.group, r.group_runs, false);
  uint32_t group_pawns = tb_run_men(r.group, r.group_runs, true);
  uint32_t plain_pawns = tb_run_men(r.plain, r.plain_runs, true);
  uint32_t numbered_pieces = 0;
  for (int j = 0; j < r.plain_runs; ++j) {
    const TbRun& run = r.plain[order[j]];
    bool pawn = run.kind <= ENUM_P;
    uint32_t excluded = pawn ? group_pawns : (3u | group_men | plain_pawns | numbered_pieces);
    r.plain_excluded[order[j]] = excluded;
    r.plain_range[order[j]] = tb_combination_range((pawn ? 48 : 64) - tb_popcount(excluded), run.count);
    if (!pawn) numbered_pieces |= tb_run_men(&run, 1, false);
  }
}

// The en-passant head is the group's non-pawn pieces; plain pieces there also leave out the two
// squares the double step crossed.
constexpr void tb_fill_en_passant(TbRecipe& r) {
  for (int i = 0; i < r.group_runs; ++i)
    if (r.group[i].kind > ENUM_P) r.ep_head[r.ep_head_runs++] = r.group[i];
  for (int i = 0; i < r.group_size; ++i)
    if (r.group_kinds[i] > ENUM_P) r.ep_head_kinds[r.ep_head_size++] = r.group_kinds[i];
  for (int i = 0; i < r.plain_runs; ++i)
    if (r.plain[i].kind > ENUM_P)
      r.ep_plain_range[i] = tb_combination_range(64 - 2 - tb_popcount(r.plain_excluded[i]), r.plain[i].count);
}

// The recipe of side `side` of the table `name`; `symmetric` when the table has TB_SYMMETRIC.
constexpr TbRecipe tb_make_recipe(const char* name, int side, bool symmetric) {
  TbMaterial m = tb_material_of(name);
  bool pawns = m.has_pawns();
  if (symmetric && pawns && side == 1) {
    TbRecipe r = tb_make_recipe(name, 0, true);
    r.swap_lists = 1;
    return r;
  }
  TbRecipe r;
  r.valid = 1;
  r.pawns = pawns;
  r.mover = int8_t(side);
  r.en_passant = m.count[0][0] > 0 && m.count[1][0] > 0;
  tb_fill_group(r, m, side);
  tb_fill_plain(r, m, side, pawns && m.pieces[0] == 2 && m.pieces[1] == 2);
  tb_fill_exclusions(r);
  tb_fill_en_passant(r);

  int kinds[3] = {r.group_kinds[0], r.group_kinds[1], r.group_kinds[2]};
  uint64_t range = r.group_size > 0 ? tb_group_total_of(pawns, r.group_size, kinds) : tb_king_pair_count(pawns);
  for (int i = 0; i < r.plain_runs; ++i) range *= r.plain_range[i];
  r.normal_range = range;
  r.range = range + (r.en_passant ? tb_ep_range(r) : 0);
  return r;
}
