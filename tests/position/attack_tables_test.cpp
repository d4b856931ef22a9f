// Attack tables against brute-force ray walks and the geometric definitions.
#include <gtest/gtest.h>

#include "position/attacks.h"

#ifdef ZELVO_EXPECT_PEXT
// With ZELVO_EXPECT_PEXT defined, the build fails outright unless the slider tables are indexed by
// bit extraction.
static_assert(SLIDER_INDEX_BY_PEXT, "this program tests the tables indexed by bit extraction");
#endif

namespace {

uint64_t squares(std::initializer_list<const char *> names) {
  uint64_t set = 0;
  // Each name is read as a file letter and a rank digit with no checking, so "e4" is file 4, rank
  // 3.
  for (const char *n : names) set |= square_bit(square_of(n[0] - 'a', n[1] - '1'));
  return set;
}
int sq(const char *n) { return square_of(n[0] - 'a', n[1] - '1'); }

// A plain ray walk used as the reference. Each ray ends on the first occupied square, which is
// included whatever its colour.
uint64_t walk(int square, uint64_t occupancy, bool diagonal) {
  static const int d_steps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  static const int l_steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const int(*steps)[2] = diagonal ? d_steps : l_steps;
  uint64_t set = 0;
  for (int d = 0; d < 4; ++d) {
    for (int f = file_of(square) + steps[d][0], r = rank_of(square) + steps[d][1];
         f >= 0 && f < 8 && r >= 0 && r < 8; f += steps[d][0], r += steps[d][1]) {
      set |= square_bit(square_of(f, r));
      if (occupancy & square_bit(square_of(f, r))) break;
    }
  }
  return set;
}

// Empty-board rays without the last square of each ray.
uint64_t inner_rays(int square, bool diagonal) {
  uint64_t set = 0;
  for (int s = 0; s < 64; ++s) {
    // Only squares on the empty-board rays from the square are considered.
    if (s == square || !(walk(square, 0, diagonal) & square_bit(s))) continue;
    // s is inner when the square one step further along the same ray exists
    int df = (file_of(s) > file_of(square)) - (file_of(s) < file_of(square));
    int dr = (rank_of(s) > rank_of(square)) - (rank_of(s) < rank_of(square));
    int f = file_of(s) + df, r = rank_of(s) + dr;
    if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= square_bit(s);
  }
  return set;
}

// Every subset of every mask, plus squares outside the mask, gives the walked attack set.
TEST(AttackTables, SlidersMatchRayWalkForEveryMaskSubset) {
  for (int kind = 0; kind < 2; ++kind) {
    // Kind 0 tests the diagonal table and kind 1 the straight one.
    const MagicEntry *magics = kind == 0 ? bishop_magics : rook_magics;
    for (int s = 0; s < 64; ++s) {
      uint64_t mask = magics[s].mask;
      EXPECT_EQ(mask, inner_rays(s, kind == 0)) << "mask shape, square " << s;
      // A fixed pattern of squares outside the mask is added to every occupancy. The lookup must
      // ignore squares outside the mask, so it must not change the result.
      uint64_t outside = ~mask & ~square_bit(s) & 0x5a5a5a5a5a5a5a5aULL;
      uint64_t subset = 0;
      do {
        uint64_t occ = subset | outside;
        uint64_t got = kind == 0 ? bishop_attacks(s, occ) : rook_attacks(s, occ);
        // ASSERT stops at the first mismatch instead of reporting thousands of follow-on failures
        // for one bad entry.
        ASSERT_EQ(got, walk(s, occ, kind == 0)) << "kind " << kind << " square " << s;
        // Subtracting the mask and masking again steps through every subset, starting after the
        // empty one and returning to zero at the end. With a mask of 1010 in binary, the steps are
        // 0010, 1000, 1010 and then 0000.
        subset = (subset - mask) & mask;
      } while (subset);
    }
  }
}

TEST(AttackTables, MaskSizesShiftsAndTableSizes) {
  uint32_t bishop_total = 0, rook_total = 0;
  for (int s = 0; s < 64; ++s) {
    int b = count_squares(bishop_magics[s].mask), r = count_squares(rook_magics[s].mask);
    EXPECT_GE(b, 5);
    EXPECT_LE(b, 9);
    EXPECT_GE(r, 10);
    EXPECT_LE(r, 12);
    // A shift of at least 64 minus the mask size keeps a 64-bit value shifted right by it below 2
    // to the power of that size.
    EXPECT_GE(bishop_magics[s].shift, uint32_t(64 - b));
    EXPECT_GE(rook_magics[s].shift, uint32_t(64 - r));
    bishop_total += 1u << b;
    rook_total += 1u << r;
  }
  // Each square needs one slot per occupancy subset of its mask, and the sums of those slot counts
  // must equal the declared table sizes.
  EXPECT_EQ(bishop_total, uint32_t(BISHOP_ATTACK_TABLE_SIZE));
  EXPECT_EQ(rook_total, uint32_t(ROOK_ATTACK_TABLE_SIZE));
}

// The between tables include the target square but not the origin. Pairs not on a common line give
// only the target, and equal squares give the square itself.
TEST(AttackTables, NamedExamples) {
  struct Case {
    const char *what;
    uint64_t got, want;
  } cases[] = {
      {"lone bishop a1", bishop_attacks(sq("a1"), 0),
       squares({"b2", "c3", "d4", "e5", "f6", "g7", "h8"})},
      {"bishop a1, piece d4", bishop_attacks(sq("a1"), squares({"d4"})), squares({"b2", "c3", "d4"})},
      {"queen d1 start-like", queen_attacks(sq("d1"), squares({"c1", "e1", "c2", "d2", "e2"})),
       squares({"c1", "e1", "c2", "d2", "e2"})},
      {"between e1 e8", between_mask[sq("e1")][sq("e8")],
       squares({"e2", "e3", "e4", "e5", "e6", "e7", "e8"})},
      {"between e4 f6 (knight step)", between_mask[sq("e4")][sq("f6")], squares({"f6"})},
      {"between a = b", between_mask[sq("c3")][sq("c3")], squares({"c3"})},
      {"between h8 a1", between_mask[sq("h8")][sq("a1")],
       squares({"g7", "f6", "e5", "d4", "c3", "b2", "a1"})},
      {"beyond e1 b4", ray_beyond[sq("e1")][sq("b4")], squares({"d2", "c3", "b4", "a5"})},
      {"beyond a1 a3", ray_beyond[sq("a1")][sq("a3")],
       squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8"})},
      {"knight a1", knight_attacks[sq("a1")], squares({"b3", "c2"})},
      {"king h8", king_attacks[sq("h8")], squares({"g8", "g7", "h7"})},
      {"white pawn a2", pawn_attacks_w[sq("a2")], squares({"b3"})},
      {"white pawn e8", pawn_attacks_w[sq("e8")], 0},
      {"black pawn h7", pawn_attacks_b[sq("h7")], squares({"g6"})},
      {"black pawn c1", pawn_attacks_b[sq("c1")], 0},
      {"step nw a4", pawn_step_nw[sq("a4")], 0},
      {"step ne a4", pawn_step_ne[sq("a4")], squares({"b5"})},
      {"step sw h1", pawn_step_sw[sq("h1")], 0},
      {"step se d5", pawn_step_se[sq("d5")], squares({"e4"})},
      {"far rays c1", bishop_far_rays[sq("c1")], squares({"a3", "e3", "f4", "g5", "h6"})},
      {"rank mask e4", rank_masks[sq("e4")], 0xffULL << 24},
      {"file mask c", file_masks[2], FILE_A << 2},
      {"ep higher e6", ep_flip_higher[sq("e6")], squares({"e6", "e5", "f5"})},
      {"ep lower e6", ep_flip_lower[sq("e6")], squares({"e6", "e5", "d5"})},
      {"ep higher h3", ep_flip_higher[sq("h3")], squares({"h3", "h4"})},
      {"ep lower a6", ep_flip_lower[sq("a6")], squares({"a6", "a5"})},
      {"ep lower c3", ep_flip_lower[sq("c3")], squares({"c3", "c4", "b4"})},
      {"ep other rank", ep_flip_higher[sq("e4")], 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Zones: squares from which a piece on the empty board reaches the 3x3 box around the square.
TEST(AttackTables, ZonesMatchTheirDefinition) {
  for (int s = 0; s < 64; ++s) {
    // The box is the square plus its eight neighbours.
    uint64_t box = king_attacks[s] | square_bit(s);
    uint64_t kz = 0, bz = 0, rz = 0;
    for (int from = 0; from < 64; ++from) {
      // A zone holds every origin square from which that movement, on an empty board, touches the
      // box at all.
      if (knight_attacks[from] & box) kz |= square_bit(from);
      if (walk(from, 0, true) & box) bz |= square_bit(from);
      if (walk(from, 0, false) & box) rz |= square_bit(from);
    }
    EXPECT_EQ(knight_zone[s], kz) << s;
    EXPECT_EQ(bishop_zone[s], bz) << s;
    EXPECT_EQ(rook_zone[s], rz) << s;
  }
}

TEST(AttackTables, PawnSetShiftsAgreeWithPerSquareTables) {
  const uint64_t samples[] = {0xff00ULL, 0x8100000000008100ULL, 0x00ff000000000000ULL,
                              0x0123456789abcdefULL};
  for (uint64_t pawns : samples) {
    uint64_t w = 0, b = 0;
    // pop_lowest removes and returns the lowest set square, so this loop builds the per-square
    // union to compare with the whole-set shifts.
    for (uint64_t p = pawns; p;) {
      int s = pop_lowest(p);
      w |= pawn_attacks_w[s];
      b |= pawn_attacks_b[s];
    }
    EXPECT_EQ(pawn_attack_set_w(pawns), w);
    EXPECT_EQ(pawn_attack_set_b(pawns), b);
  }
}

}  // namespace
