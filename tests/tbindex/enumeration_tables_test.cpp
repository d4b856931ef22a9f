// The constant square and king-pair tables and the enumeration tables built at the first
// initialisation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tb_test_util.h"

// A failed allocation must reach the engine's fatal path, not the sanitizer's own report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

int sq(const char* name) { return tb_square(name); }

// Each table is read as [mover's king][other king]. 4000 stands where a pair gets no number:
// touching kings (a1 b2, a2 a3, d4 c3) or a mover's king outside the kept area, such as e1, which
// is outside the pawnless triangle and outside files a to d of the pawn table.
TEST(TbSquareTables, KingPairNumbers) {
  struct Case {
    const TbKingPairTable* table;
    const char* K;
    const char* k;
    int expected;
  };
  const Case cases[] = {
      {&king_pair_pawnless, "a1", "c1", 0},    {&king_pair_pawnless, "a1", "d1", 1},
      {&king_pair_pawnless, "a1", "h8", 32},   {&king_pair_pawnless, "b1", "d1", 33},
      {&king_pair_pawnless, "d4", "f6", 456},  {&king_pair_pawnless, "d4", "h8", 461},
      {&king_pair_pawnless, "a1", "b2", 4000}, {&king_pair_pawnless, "b2", "a1", 4000},
      {&king_pair_pawnless, "d4", "c3", 4000}, {&king_pair_pawnless, "e1", "a8", 4000},
      {&king_pair_pawn, "a1", "c1", 0},        {&king_pair_pawn, "a1", "h8", 59},
      {&king_pair_pawn, "d8", "h8", 1805},     {&king_pair_pawn, "e1", "a1", 4000},
      {&king_pair_pawn, "a2", "a3", 4000},     {&king_pair_pawn, "b3", "e7", 558},
      {&king_pair_pawn, "c2", "g7", 392},      {&king_pair_pawnless, "c3", "h2", 358},
  };
  for (const Case& c : cases) EXPECT_EQ((*c.table)[sq(c.K)][sq(c.k)], c.expected) << c.K << " " << c.k;

  // First number of each square of the mover's king.
  auto first_pair = [](const TbKingPairTable& table, int K) {
    // Scans the other king's squares in order and returns the first numbered entry, or -1 if the
    // whole row has none. The gap between two successive firsts is the number of pairs of a
    // mover's square.
    for (int k = 0; k < 64; ++k)
      if (table[K][k] != TB_NO_KING_PAIR) return int(table[K][k]);
    return -1;
  };
  const std::pair<const char*, int> pawnless_firsts[] = {{"a1", 0},   {"b1", 33},  {"c1", 91},  {"d1", 149},
                                                         {"b2", 207}, {"c2", 237}, {"d2", 292}, {"c3", 347},
                                                         {"d3", 377}, {"d4", 432}};
  // Pawnless worked numbers: a1 owns 0 to 32, 33 pairs, the 36 squares on or below the a1-h8
  // diagonal less a1, b1 and b2. b1 owns 33 to 90, 58 pairs, 64 less its own square and five
  // neighbours. d4 starts at 432 and ends at 461, so the pawnless table has 462 pairs.
  for (auto& [K, first] : pawnless_firsts) EXPECT_EQ(first_pair(king_pair_pawnless, sq(K)), first) << K;
  const std::pair<const char*, int> pawn_firsts[] = {{"a1", 0},   {"b1", 60},    {"c1", 118},  {"d1", 176}, {"a2", 234},
                                                     {"b2", 292}, {"a8", 1572}, {"b8", 1632}, {"c8", 1690}, {"d8", 1748}};
  // With pawns the mover's king ranges over files a to d on every rank. a1 has 60 pairs (64 less
  // four squares), b1 has 58, and d8 runs from 1748 to 1805, so the pawn table has 1806 pairs.
  for (auto& [K, first] : pawn_firsts) EXPECT_EQ(first_pair(king_pair_pawn, sq(K)), first) << K;
}

TEST(TbSquareTables, FoldAreas) {
  int triangle = 0;
  for (int s = 0; s < 64; ++s) triangle += in_fold_triangle[s];
  EXPECT_EQ(triangle, 10);
  for (const char* s : {"a1", "b1", "c1", "d1", "b2", "c2", "d2", "c3", "d3", "d4"}) EXPECT_EQ(in_fold_triangle[sq(s)], 1) << s;
  // quadrant_fold_xor sends each quadrant onto the one holding the triangle: 0 for d4, 7 mirrors
  // the files, 56 the ranks, 63 both.
  EXPECT_EQ(quadrant_fold_xor[sq("d4")], 0);
  EXPECT_EQ(quadrant_fold_xor[sq("e1")], 7);
  EXPECT_EQ(quadrant_fold_xor[sq("a5")], 56);
  EXPECT_EQ(quadrant_fold_xor[sq("e5")], 63);
  EXPECT_EQ(sq_transpose[sq("b3")], sq("c2"));
  // Pawn tables fold the files only, so e8 takes xor 7 and d8 keeps its square.
  EXPECT_EQ(file_fold_xor[sq("e8")], 7);
  EXPECT_EQ(file_fold_xor[sq("d8")], 0);
}

// Squares left to a man of each kind once the reference king stands, here for five king squares.
TEST(TbEnumeration, SquareCountsByReferenceKing) {
  tb_init_enumerations();
  const char* kings[5] = {"a1", "e1", "d4", "e5", "h8"};
  const int counts[6][5] = {{48, 48, 47, 47, 48}, {48, 48, 45, 45, 47}, {61, 59, 55, 55, 61},
                            {62, 61, 59, 59, 62}, {61, 60, 59, 59, 61}, {60, 58, 55, 55, 60}};
  for (int t = 0; t < ENUM_KIND_COUNT; ++t)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(enum_count[t][sq(kings[i])], counts[t][i]) << "kind " << t << " " << kings[i];
  // A P keeps ranks 2 to 7. With the king on e1 all 48 stay; with the king on e2 its own square
  // goes, leaving 47.
  EXPECT_EQ(enum_count[ENUM_P][sq("e2")], 47);
  EXPECT_EQ(enum_count[ENUM_P][sq("e1")], 48);
}

// 255 marks a square a kind may not take beside that reference king: the king's own square, a
// touching check (rook g8 or h7 on h8, queen g7), a knight check (b3 or c2 on a1), or for a P a
// square off its ranks or attacking the king (d1, or d4 and f4 below e5).
TEST(TbEnumeration, Ordinals) {
  tb_init_enumerations();
  struct Case {
    int kind;
    const char* k;
    const char* s;
    int expected;
  };
  const Case cases[] = {
      {ENUM_P, "e5", "d4", 255}, {ENUM_P, "e5", "f4", 255}, {ENUM_P, "e2", "d1", 255}, {ENUM_N, "a1", "b3", 255},
      {ENUM_N, "a1", "c2", 255}, {ENUM_Q, "h8", "g7", 255}, {ENUM_R, "h8", "g8", 255}, {ENUM_R, "h8", "h7", 255},
      {ENUM_p, "e7", "d5", 27},  {ENUM_B, "g7", "f5", 37},  {ENUM_N, "g7", "c7", 47},  {ENUM_N, "e5", "g1", 6},
      {ENUM_P, "g6", "f4", 21},  {ENUM_Q, "h2", "f6", 39},  {ENUM_R, "e4", "b7", 44},  {ENUM_Q, "e4", "g7", 45},
      {ENUM_N, "e4", "f1", 5},   {ENUM_P, "d7", "g5", 30},  {ENUM_P, "d7", "b3", 9},   {ENUM_R, "d7", "f2", 13},
  };
  for (const Case& c : cases)
    EXPECT_EQ((*enum_ordinal[c.kind])[sq(c.k)][sq(c.s)], c.expected) << c.kind << " " << c.k << " " << c.s;
  // A distant check, queen f6 against h8, keeps its ordinal: only contact and knight checks are
  // removed.
  EXPECT_NE((*enum_ordinal[ENUM_Q])[sq("h8")][sq("f6")], 255);
  // A rook beside h8 loses h8, g8 and h7: 64 - 3 = 61.
  EXPECT_EQ(enum_count[ENUM_R][sq("h8")], 61);
}

TEST(TbEnumeration, Totals) {
  tb_init_enumerations();
  const uint32_t single_pawn[6] = {84012, 81664, 102748, 106500, 105684, 100212};
  // The two pawn kinds have no pawnless single group, so their totals are 0.
  const uint32_t single_pawnless[6] = {0, 0, 26282, 27243, 27036, 25635};
  for (int t = 0; t < ENUM_KIND_COUNT; ++t) {
    EXPECT_EQ(total_single_pawn[t], single_pawn[t]) << t;
    EXPECT_EQ(total_single_pawnless[t], single_pawnless[t]) << t;
  }
  EXPECT_EQ(total_pair_pawn[ENUM_p][ENUM_p], 1912372u);
  EXPECT_EQ(total_pair_pawn[ENUM_P][ENUM_P], 1806671u);
  EXPECT_EQ(total_pair_pawn[ENUM_N][ENUM_P], 4648581u);
  EXPECT_EQ(total_pair_pawn[ENUM_R][ENUM_P], 4779624u);
  EXPECT_EQ(total_pair_pawn[ENUM_Q][ENUM_Q], 2732826u);
  EXPECT_EQ(total_pair_pawn[ENUM_R][ENUM_B], 6233400u);
  EXPECT_EQ(total_pair_pawnless[ENUM_N][ENUM_N], 735304u);
  EXPECT_EQ(total_pair_pawnless[ENUM_B][ENUM_N], 1550621u);
  EXPECT_EQ(total_pair_pawnless[ENUM_Q][ENUM_R], 1500642u);
  EXPECT_EQ(total_pair_pawnless[ENUM_Q][ENUM_Q], 699072u);
  EXPECT_EQ(total_triple_pawn[ENUM_P][ENUM_P][ENUM_P], 26061704u);
  EXPECT_EQ(total_triple_pawn[ENUM_p][ENUM_p][ENUM_p], 28388716u);
  EXPECT_EQ(total_triple_pawn[ENUM_Q][ENUM_R][ENUM_B], 346191120u);
  EXPECT_EQ(total_triple_pawnless[ENUM_Q][ENUM_Q][ENUM_Q], 12489057u);
  EXPECT_EQ(total_triple_pawnless[ENUM_R][ENUM_B][ENUM_N], 90787360u);
}

// The descriptor lengths are computed at build time from the same rules: the run-time tables must
// come out the same.
TEST(TbEnumeration, RunTimeTotalsMatchTheBuildTimeOnes) {
  tb_init_enumerations();
  for (int a = 0; a < ENUM_KIND_COUNT; ++a) {
    // Unused slots stay 0, because the count argument tells tb_group_total_of how many kinds to
    // read.
    int single[3] = {a, 0, 0};
    EXPECT_EQ(total_single_pawn[a], tb_group_total_of(true, 1, single));
    if (a >= ENUM_N) { EXPECT_EQ(total_single_pawnless[a], tb_group_total_of(false, 1, single)); }
    // Groups are taken with kinds in non-increasing order (b <= a, c <= b). A null prefix table
    // marks a combination without a table, and that combination is skipped.
    for (int b = 0; b <= a; ++b) {
      int pair[3] = {a, b, 0};
      if (prefix_pair_pawn[a][b]) { EXPECT_EQ(total_pair_pawn[a][b], tb_group_total_of(true, 2, pair)); }
      if (prefix_pair_pawnless[a][b]) { EXPECT_EQ(total_pair_pawnless[a][b], tb_group_total_of(false, 2, pair)); }
      for (int c = 0; c <= b; ++c) {
        int triple[3] = {a, b, c};
        if (prefix_triple_pawn[a][b][c]) { EXPECT_EQ(total_triple_pawn[a][b][c], tb_group_total_of(true, 3, triple)); }
        if (prefix_triple_pawnless[a][b][c]) {
          EXPECT_EQ(total_triple_pawnless[a][b][c], tb_group_total_of(false, 3, triple));
        }
      }
    }
  }
}

TEST(TbEnumeration, PrefixEntries) {
  tb_init_enumerations();
  // The last index of each entry is a king-pair number: below 1806 with pawns, below 462 without.
  // The values rise with it from 0 at the first pair.
  EXPECT_EQ(prefix_single_pawn[ENUM_p][558], 26032u);
  EXPECT_EQ(prefix_single_pawn[ENUM_p][328], 15394u);
  EXPECT_EQ(prefix_single_pawn[ENUM_P][662], 29931u);
  EXPECT_EQ(prefix_single_pawn[ENUM_P][59], 2703u);
  EXPECT_EQ(prefix_single_pawn[ENUM_P][229], 10484u);
  EXPECT_EQ(prefix_single_pawn[ENUM_Q][1240], 68825u);
  EXPECT_EQ(prefix_single_pawn[ENUM_R][116], 6780u);
  EXPECT_EQ(prefix_single_pawnless[ENUM_Q][358], 19853u);
  EXPECT_EQ(prefix_single_pawnless[ENUM_N][264], 14970u);
  EXPECT_EQ(prefix_single_pawnless[ENUM_Q][447], 24805u);
  EXPECT_EQ(prefix_single_pawnless[ENUM_N][38], 2159u);
  EXPECT_EQ(prefix_pair_pawnless[ENUM_B][ENUM_N][234], 781170u);
  EXPECT_EQ(prefix_pair_pawnless[ENUM_Q][ENUM_Q][148], 222773u);
  EXPECT_EQ(prefix_pair_pawnless[ENUM_N][ENUM_N][45], 71620u);
  EXPECT_EQ(prefix_pair_pawnless[ENUM_Q][ENUM_N][363], 1144571u);
  EXPECT_EQ(prefix_pair_pawn[ENUM_R][ENUM_P][557], 1474396u);
  EXPECT_EQ(prefix_pair_pawn[ENUM_B][ENUM_P][434], 1160020u);
  EXPECT_EQ(prefix_triple_pawn[ENUM_Q][ENUM_R][ENUM_P][96], 14230488u);
  EXPECT_EQ(prefix_triple_pawn[ENUM_Q][ENUM_P][ENUM_P][168], 9529022u);
  EXPECT_EQ(prefix_triple_pawnless[ENUM_R][ENUM_N][ENUM_N][363], 33731407u);
}

// Which tables exist, their first entries, and the memory they take.
TEST(TbEnumeration, TheTableSetAndItsSize) {
  tb_init_enumerations();
  size_t bytes = 0;
  // Each prefix table that exists starts at 0 and holds one uint32_t per king pair of its kind of
  // table.
  auto account = [&](const uint32_t* table, bool pawns) {
    if (table == nullptr) return;
    EXPECT_EQ(table[0], 0u);
    bytes += sizeof(uint32_t) * tb_king_pair_count(pawns);
  };
  int pair_pawn = 0, triple_pawn = 0, pair_pawnless = 0, triple_pawnless = 0;
  for (int a = 0; a < ENUM_KIND_COUNT; ++a) {
    ASSERT_NE(enum_ordinal[a], nullptr);
    bytes += sizeof(TbOrdinalTable);
    account(prefix_single_pawn[a], true);
    account(prefix_single_pawnless[a], false);
    EXPECT_EQ(prefix_single_pawnless[a] != nullptr, a >= ENUM_N);
    for (int b = 0; b < ENUM_KIND_COUNT; ++b) {
      account(prefix_pair_pawn[a][b], true);
      account(prefix_pair_pawnless[a][b], false);
      pair_pawn += prefix_pair_pawn[a][b] != nullptr;
      pair_pawnless += prefix_pair_pawnless[a][b] != nullptr;
      for (int c = 0; c < ENUM_KIND_COUNT; ++c) {
        account(prefix_triple_pawn[a][b][c], true);
        account(prefix_triple_pawnless[a][b][c], false);
        triple_pawn += prefix_triple_pawn[a][b][c] != nullptr;
        triple_pawnless += prefix_triple_pawnless[a][b][c] != nullptr;
      }
    }
  }
  EXPECT_EQ(pair_pawn, 16);
  EXPECT_EQ(triple_pawn, 36);
  EXPECT_EQ(pair_pawnless, 10);
  EXPECT_EQ(triple_pawnless, 20);
  EXPECT_EQ(prefix_pair_pawn[ENUM_N][ENUM_p], nullptr);  // kind p stays alone
  // 58 pawn tables (6 + 16 + 36) at 1806 pairs × 4 bytes and 34 pawnless ones (4 + 10 + 20) at 462
  // × 4 come to 481824 bytes. The six ordinal tables make up the remaining 24576, 4096 bytes each.
  EXPECT_EQ(bytes, 506400u);
}

TEST(TbEnumeration, SecondInitialisationBuildsNothing) {
  tb_init_enumerations();
  // Pointers and one entry are taken before the second call; a rebuild would show up as different
  // pointers or contents.
  TbOrdinalTable* ordinal = enum_ordinal[ENUM_N];
  uint32_t* triple = prefix_triple_pawn[ENUM_Q][ENUM_R][ENUM_B];
  uint32_t first = triple[100];
  tb_init_enumerations();
  EXPECT_EQ(enum_ordinal[ENUM_N], ordinal);
  EXPECT_EQ(prefix_triple_pawn[ENUM_Q][ENUM_R][ENUM_B], triple);
  EXPECT_EQ(triple[100], first);
}

// SIZE_MAX - 4095 read as a signed 64-bit number is -4096, the size the message prints. Exit code
// 1 is the engine's fatal path, which the asan option above lets the failed allocation reach.
TEST(TbEnumerationDeathTest, FailedAllocationEndsTheProcess) {
  // The message goes to standard output; the death test reads standard error.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        tb_alloc(SIZE_MAX - 4095);
      },
      testing::ExitedWithCode(1), "\\*\\*\\* Cannot allocate -4096 bytes of memory");
}

}  // namespace
