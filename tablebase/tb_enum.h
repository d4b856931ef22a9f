// Enumeration tables of the index scheme: the ordinal of every square a piece of the side to move
// may take for each reference-king square, and per king pair the first index value of the block
// that a group of one, two or three such pieces fills. Built once by tb_init_enumerations and
// read-only afterwards.
//
// The rules are constexpr so that the same arithmetic also gives the table sizes (the descriptor
// lengths) at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tablebase/tb_index.h"

// --- Rules ------------------------------------------------------------------------------------

// Whether a piece of `kind` may stand on s when the reference king stands on k: never on k, never
// where it would attack k by contact, pawns only on ranks 2 to 7.
constexpr bool tb_enum_allows(int kind, int k, int s) {
  if (s == k) return false;
  if (kind <= ENUM_P && (s < 8 || s > 55)) return false;
  int df = tb_file(s) - tb_file(k), dr = tb_rank(s) - tb_rank(k);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case ENUM_p: return true;
    case ENUM_P: return !(dr == -1 && adf == 1);  // a pawn below k that would capture on it
    case ENUM_N: return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case ENUM_B: return !(adf == 1 && adr == 1);
    case ENUM_R: return adf + adr != 1;
    default: return adf > 1 || adr > 1;  // queen
  }
}

constexpr uint32_t tb_choose2(uint32_t x) { return x * (x - 1) / 2; }
constexpr uint32_t tb_choose3(uint32_t x) { return x * (x - 1) * (x - 2) / 6; }

struct TbEnumCountRule {
  uint8_t count[ENUM_KIND_COUNT][64];
};

constexpr TbEnumCountRule tb_make_enum_counts() {
  TbEnumCountRule rule{};
  for (int t = 0; t < ENUM_KIND_COUNT; ++t)
    for (int k = 0; k < 64; ++k) {
      int n = 0;
      for (int s = 0; s < 64; ++s) n += tb_enum_allows(t, k, s) ? 1 : 0;
      rule.count[t][k] = uint8_t(n);
    }
  return rule;
}
inline constexpr TbEnumCountRule tb_enum_counts = tb_make_enum_counts();

// Squares of `kind` for the king pair (K, k): the mover's king takes one of them when it stands
// on an enumerated square.
constexpr uint32_t tb_enum_squares(int kind, int K, int k) {
  return tb_enum_counts.count[kind][k] - (tb_enum_allows(kind, k, K) ? 1 : 0);
}

// Size of a king pair's block for a group of `n` pieces of the kinds t[0] >= t[1] >= t[2].
constexpr uint32_t tb_block_size(int n, const int* t, int K, int k) {
  uint32_t a = tb_enum_squares(t[0], K, k);
  if (n == 1) return a;
  uint32_t b = tb_enum_squares(t[1], K, k);
  if (n == 2) return t[0] == t[1] ? tb_choose2(a) : a * b;
  uint32_t c = tb_enum_squares(t[2], K, k);
  if (t[0] == t[1] && t[1] == t[2]) return tb_choose3(a);
  if (t[0] == t[1]) return tb_choose2(a) * c;
  if (t[1] == t[2]) return a * tb_choose2(b);
  return a * b * c;
}

constexpr const TbKingPairTable& tb_king_pairs(bool pawns) { return pawns ? king_pair_pawn : king_pair_pawnless; }
constexpr int tb_king_pair_count(bool pawns) { return pawns ? TB_KING_PAIRS_PAWN : TB_KING_PAIRS_PAWNLESS; }

// Which group kinds have prefix tables: kind p only alone (p, pp, ppp), the others from P up in
// tables with pawns and from N up in pawnless tables.
constexpr bool tb_group_kinds_exist(bool pawns, int n, const int* t) {
  for (int i = 0; i < n; ++i) {
    if (i > 0 && t[i] > t[i - 1]) return false;
    if (t[i] == ENUM_p && t[0] != ENUM_p) return false;
    if (!pawns && t[i] < ENUM_N) return false;
  }
  return true;
}

constexpr uint32_t tb_group_total(bool pawns, int n, const int* t) {
  const TbKingPairTable& pairs = tb_king_pairs(pawns);
  uint32_t sum = 0;
  for (int K = 0; K < 64; ++K)
    for (int k = 0; k < 64; ++k)
      if (pairs[K][k] != TB_NO_KING_PAIR) sum += tb_block_size(n, t, K, k);
  return sum;
}

// Compile-time totals of every prefix table, indexed [pawns][t1][t2][t3] with unused trailing
// kinds 0 (a single kind t is [pawns][t][0][0] of `single`).
struct TbGroupTotals {
  uint32_t single[2][ENUM_KIND_COUNT];
  uint32_t pair[2][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
  uint32_t triple[2][ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
};

constexpr TbGroupTotals tb_make_single_pair_totals() {
  TbGroupTotals totals{};
  for (int pawns = 0; pawns < 2; ++pawns)
    for (int a = 0; a < ENUM_KIND_COUNT; ++a) {
      int t[3] = {a, 0, 0};
      if (tb_group_kinds_exist(pawns, 1, t)) totals.single[pawns][a] = tb_group_total(pawns, 1, t);
      for (int b = 0; b <= a; ++b) {
        int u[3] = {a, b, 0};
        if (tb_group_kinds_exist(pawns, 2, u)) totals.pair[pawns][a][b] = tb_group_total(pawns, 2, u);
      }
    }
  return totals;
}

constexpr TbGroupTotals tb_make_triple_totals(int pawns) {
  TbGroupTotals totals{};
  for (int a = 0; a < ENUM_KIND_COUNT; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= b; ++c) {
        int t[3] = {a, b, c};
        if (tb_group_kinds_exist(pawns, 3, t)) totals.triple[pawns][a][b][c] = tb_group_total(pawns, 3, t);
      }
  return totals;
}

inline constexpr TbGroupTotals tb_single_pair_totals = tb_make_single_pair_totals();
inline constexpr TbGroupTotals tb_triple_totals_pawnless = tb_make_triple_totals(0);
inline constexpr TbGroupTotals tb_triple_totals_pawn = tb_make_triple_totals(1);

// Total of the prefix table of a group (n pieces, kinds descending), known at compile time.
constexpr uint32_t tb_group_total_of(bool pawns, int n, const int* t) {
  if (n == 1) return tb_single_pair_totals.single[pawns][t[0]];
  if (n == 2) return tb_single_pair_totals.pair[pawns][t[0]][t[1]];
  return (pawns ? tb_triple_totals_pawn : tb_triple_totals_pawnless).triple[pawns][t[0]][t[1]][t[2]];
}

// --- Run-time tables (built by tb_init_enumerations) -----------------------------------------

using TbOrdinalTable = uint8_t[64][64];
constexpr uint8_t TB_NO_ORDINAL = 255;

extern bool enum_built;
extern TbOrdinalTable* enum_ordinal[ENUM_KIND_COUNT];
extern uint8_t enum_count[ENUM_KIND_COUNT][64];
extern uint32_t* prefix_single_pawnless[ENUM_KIND_COUNT];
extern uint32_t* prefix_single_pawn[ENUM_KIND_COUNT];
extern uint32_t* prefix_pair_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t* prefix_pair_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t* prefix_triple_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t* prefix_triple_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t total_single_pawnless[ENUM_KIND_COUNT];
extern uint32_t total_single_pawn[ENUM_KIND_COUNT];
extern uint32_t total_pair_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t total_pair_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t total_triple_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
extern uint32_t total_triple_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];

// Allocates or ends the process: "*** Cannot allocate %d bytes of memory" and the front end's
// quit path. Never returns null.
void* tb_alloc(size_t bytes);

// Builds every enumeration table on the first call; later calls return at once.
void tb_init_enumerations();

void build_square_enumeration(int kind, TbOrdinalTable& ordinals, uint8_t counts[64]);
void enum_prefix_single(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts,
                        const TbOrdinalTable& ordinals, uint32_t* total);
void enum_prefix_pair(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts1,
                      const TbOrdinalTable& ordinals1, const uint8_t* counts2, const TbOrdinalTable& ordinals2,
                      uint32_t* total);
void enum_prefix_triple(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts1,
                        const TbOrdinalTable& ordinals1, const uint8_t* counts2, const TbOrdinalTable& ordinals2,
                        const uint8_t* counts3, const TbOrdinalTable& ordinals3, uint32_t* total);
