/*
 * Builds, once, the enumeration tables that the index functions read at run time. For each piece
 * kind it fills a 64x64 ordinal table, numbering the squares allowed for each reference-king
 * square, and a count of each row. For each group of one to three kinds, with and without pawns,
 * it fills a prefix table of king-pair offsets and the group's total. The prefix builders read the
 * ordinal rows through KindRows, and fill_prefix sums the block sizes. Every table comes from
 * tb_alloc, so a failed allocation ends the process and no pointer is left null.
 */
#include "tablebase/tb_enum.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/startup.h"

// Set before the first table is built, so later calls to tb_init_enumerations return at once.
bool enum_built = false;
TbOrdinalTable* enum_ordinal[ENUM_KIND_COUNT];
uint8_t enum_count[ENUM_KIND_COUNT][64];
uint32_t* prefix_single_pawnless[ENUM_KIND_COUNT];
uint32_t* prefix_single_pawn[ENUM_KIND_COUNT];
uint32_t* prefix_pair_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t* prefix_pair_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t* prefix_triple_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t* prefix_triple_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t total_single_pawnless[ENUM_KIND_COUNT];
uint32_t total_single_pawn[ENUM_KIND_COUNT];
uint32_t total_pair_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t total_pair_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t total_triple_pawnless[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];
uint32_t total_triple_pawn[ENUM_KIND_COUNT][ENUM_KIND_COUNT][ENUM_KIND_COUNT];


void* tb_alloc(size_t bytes) {
  void* memory = std::malloc(bytes);
  if (memory == nullptr) {
    printf("*** Cannot allocate %d bytes of memory\n", int32_t(uint32_t(bytes)));
    fflush(stdout);  // the line goes out with plain stdio, before the front end's own writes
    quit_engine_fatal();
  }
  return memory;
}

void build_square_enumeration(int kind, TbOrdinalTable& ordinals, uint8_t counts[64]) {
  // Every square starts as TB_NO_ORDINAL; allowed squares then get 0, 1, 2 and so on in increasing
  // order. For example, a queen with the reference king on a1 loses a1, b1, a2 and b2, so its row
  // count is 60.
  std::memset(ordinals, TB_NO_ORDINAL, sizeof(TbOrdinalTable));
  for (int k = 0; k < 64; ++k) {
    int counter = 0;
    for (int s = 0; s < 64; ++s)
      if (tb_enum_allows(kind, k, s)) ordinals[k][s] = uint8_t(counter++);
    counts[k] = uint8_t(counter);
  }
}

namespace {

// Count and ordinal rows of one kind, as the prefix builders receive them.
struct KindRows {
  const uint8_t* counts;
  const TbOrdinalTable* ordinals;

  // Same rule as tb_enum_squares: the row count for k, less one when the mover's king square K is
  // itself allowed. With the queen row of 60 for k on a1 and K on c3, 59 squares remain.
  uint32_t squares(int K, int k) const {
    return counts[k] - ((*ordinals)[k][K] != TB_NO_ORDINAL ? 1 : 0);
  }
};

// Fills a prefix table with the running sum of block sizes in king-pair order.
template <typename BlockSize>
void fill_prefix(uint32_t* table, const TbKingPairTable& pairs, uint32_t* total, BlockSize block_size) {
  uint32_t sum = 0;
  // The walk follows increasing 64 * K + k, the order in which king pairs were numbered, so
  // offsets rise with the pair number. For example, blocks of 59 and 58 give offsets 0 and 59, and
  // the next block starts at 117.
  for (int K = 0; K < 64; ++K)
    for (int k = 0; k < 64; ++k) {
      if (pairs[K][k] == TB_NO_KING_PAIR) continue;
      table[pairs[K][k]] = sum;
      sum += block_size(K, k);
    }
  *total = sum;
}

}  // namespace

void enum_prefix_single(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts,
                        const TbOrdinalTable& ordinals, uint32_t* total) {
  KindRows a{counts, &ordinals};
  fill_prefix(table, pairs, total, [&](int K, int k) { return a.squares(K, k); });
}

void enum_prefix_pair(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts1,
                      const TbOrdinalTable& ordinals1, const uint8_t* counts2, const TbOrdinalTable& ordinals2,
                      uint32_t* total) {
  KindRows a{counts1, &ordinals1}, b{counts2, &ordinals2};
  // Rows count as the same kind only when they are the same enum_count row. Identical pieces are
  // unordered, so 59 squares give tb_choose2(59) = 1711 placements.
  bool same = counts1 == counts2;
  fill_prefix(table, pairs, total, [&](int K, int k) {
    return same ? tb_choose2(a.squares(K, k)) : a.squares(K, k) * b.squares(K, k);
  });
}

void enum_prefix_triple(uint32_t* table, const TbKingPairTable& pairs, const uint8_t* counts1,
                        const TbOrdinalTable& ordinals1, const uint8_t* counts2, const TbOrdinalTable& ordinals2,
                        const uint8_t* counts3, const TbOrdinalTable& ordinals3, uint32_t* total) {
  KindRows a{counts1, &ordinals1}, b{counts2, &ordinals2}, c{counts3, &ordinals3};
  // Kinds come in descending order, so equal kinds are adjacent and these two tests cover every
  // repetition.
  bool same12 = counts1 == counts2, same23 = counts2 == counts3;
  fill_prefix(table, pairs, total, [&](int K, int k) {
    uint32_t na = a.squares(K, k), nb = b.squares(K, k), nc = c.squares(K, k);
    if (same12 && same23) return tb_choose3(na);
    if (same12) return tb_choose2(na) * nc;
    if (same23) return na * tb_choose2(nb);
    return na * nb * nc;
  });
}

static uint32_t* alloc_prefix(bool pawns) {
  return static_cast<uint32_t*>(tb_alloc(sizeof(uint32_t) * tb_king_pair_count(pawns)));
}

void tb_init_enumerations() {
  if (enum_built) return;
  enum_built = true;
  for (int t = 0; t < ENUM_KIND_COUNT; ++t) {
    enum_ordinal[t] = static_cast<TbOrdinalTable*>(tb_alloc(sizeof(TbOrdinalTable)));
    build_square_enumeration(t, *enum_ordinal[t], enum_count[t]);
  }
  auto rows = [](int t) { return enum_count[t]; };
  auto ords = [](int t) -> const TbOrdinalTable& { return *enum_ordinal[t]; };
  for (int t1 = 0; t1 < ENUM_KIND_COUNT; ++t1) {
    prefix_single_pawn[t1] = alloc_prefix(true);
    enum_prefix_single(prefix_single_pawn[t1], king_pair_pawn, rows(t1), ords(t1), &total_single_pawn[t1]);
    // Pawnless prefix tables exist only for kinds from N up, as in tb_group_kinds_exist.
    if (t1 >= ENUM_N) {
      prefix_single_pawnless[t1] = alloc_prefix(false);
      enum_prefix_single(prefix_single_pawnless[t1], king_pair_pawnless, rows(t1), ords(t1),
                         &total_single_pawnless[t1]);
    }
    // Kind p groups only with itself (pp, ppp); any other kind combines with kinds from P up to
    // its own.
    int lowest = t1 == ENUM_p ? ENUM_p : ENUM_P;
    for (int t2 = lowest; t2 <= t1; ++t2) {
      prefix_pair_pawn[t1][t2] = alloc_prefix(true);
      enum_prefix_pair(prefix_pair_pawn[t1][t2], king_pair_pawn, rows(t1), ords(t1), rows(t2), ords(t2),
                       &total_pair_pawn[t1][t2]);
      if (t2 >= ENUM_N) {
        prefix_pair_pawnless[t1][t2] = alloc_prefix(false);
        enum_prefix_pair(prefix_pair_pawnless[t1][t2], king_pair_pawnless, rows(t1), ords(t1), rows(t2), ords(t2),
                         &total_pair_pawnless[t1][t2]);
      }
      for (int t3 = lowest; t3 <= t2; ++t3) {
        if (t3 >= ENUM_N) {
          prefix_triple_pawnless[t1][t2][t3] = alloc_prefix(false);
          enum_prefix_triple(prefix_triple_pawnless[t1][t2][t3], king_pair_pawnless, rows(t1), ords(t1), rows(t2),
                             ords(t2), rows(t3), ords(t3), &total_triple_pawnless[t1][t2][t3]);
        }
        prefix_triple_pawn[t1][t2][t3] = alloc_prefix(true);
        enum_prefix_triple(prefix_triple_pawn[t1][t2][t3], king_pair_pawn, rows(t1), ords(t1), rows(t2), ords(t2),
                           rows(t3), ords(t3), &total_triple_pawn[t1][t2][t3]);
      }
    }
  }
}
