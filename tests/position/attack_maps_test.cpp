// Attack maps and threat maps written into a ply record.
#include "position_test_util.h"

#include <fstream>

#include "position/attacks.h"
#include "search/ply_record.h"

namespace {

// Attacks of a colour by walking the board square by square.
uint64_t walked_attacks(int colour) {
  // Eight single steps around a square, in rotating order; the diagonal ones are those with both
  // offsets non-zero.
  static const int steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static const int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  // Bounds check on file and rank, so no offset can wrap from one edge of the board to the other.
  auto on = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
  uint64_t set = 0;
  for (int s = 0; s < 64; ++s) {
    int code = word_code(position.at(s));
    // A zero code marks an empty square; the low bit of a non-zero code is the colour and the
    // rest, shifted down, is the kind. For example, code 3 gives colour 1 and kind 1.
    if (!code || (code & 1) != colour) continue;
    int f = file_of(s), r = rank_of(s), kind = code >> 1;
    if (kind == 1) {
      // Kind 1 attacks only the two squares one rank ahead on the neighbouring files, and ahead
      // means rising rank for WHITE.
      int up = colour == WHITE ? 1 : -1;
      for (int df : {-1, 1})
        if (on(f + df, r + up)) set |= square_bit(square_of(f + df, r + up));
    } else if (kind == 2 || kind == 6) {
      // Kind 2 uses the jump offsets and kind 6 the single steps, each one square deep with no
      // blocking.
      for (auto &j : kind == 2 ? jumps : steps)
        if (on(f + j[0], r + j[1])) set |= square_bit(square_of(f + j[0], r + j[1]));
    } else {
      for (auto &d : steps) {
        bool diagonal = d[0] && d[1];
        // Kind 3 keeps only the diagonal directions, kind 4 only the straight ones, and any other
        // kind keeps all eight.
        if ((kind == 3 && !diagonal) || (kind == 4 && diagonal)) continue;
        for (int ff = f + d[0], rr = r + d[1]; on(ff, rr); ff += d[0], rr += d[1]) {
          set |= square_bit(square_of(ff, rr));
          // The first occupied square of either colour is added before the ray stops, so defended
          // pieces and capturable pieces both count as attacked.
          if (position.at(square_of(ff, rr))) break;
        }
      }
    }
  }
  return set;
}

TEST(AttackMaps, AllBuildersGiveTheWalkedUnions) {
  // If the data file cannot be opened, getline fails at once and the loop runs zero times, so the
  // count check at the end of the test is what reports it.
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  int count = 0;
  // Only the first 500 non-blank, non-comment lines are used.
  while (std::getline(in, line) && count < 500) {
    if (line.empty() || line[0] == '#') continue;
    ++count;
    set_position(line.c_str());
    const uint64_t w = walked_attacks(WHITE), b = walked_attacks(BLACK);
    // Every builder, threat builders included, must fill both colours' attack maps with the same
    // unions the walk gives.
    for (void (*fill)(PlyRecord *) : {fill_attack_maps_w, fill_attack_maps_b, fill_threat_maps_w, fill_threat_maps_b}) {
      // The record is zero-initialised for each builder, so a field one builder leaves untouched
      // can't pass on another builder's values.
      PlyRecord r{};
      fill(&r);
      EXPECT_EQ(r.attacks_w, w) << line;
      EXPECT_EQ(r.attacks_b, b) << line;
    }
    // Asked square by square, and for the sets the quiescence search asks about.
    for (int s = 0; s < 64; ++s) {
      EXPECT_EQ(attacks_any_of_w(square_bit(s)), (w & square_bit(s)) != 0) << line << " square " << s;
      EXPECT_EQ(attacks_any_of_b(square_bit(s)), (b & square_bit(s)) != 0) << line << " square " << s;
    }
    // The piece bitboards from WHITE_PAWN to BLACK_KING are used as query sets. A set answers true
    // exactly when the walked union meets it.
    for (int code = WHITE_PAWN; code <= BLACK_KING; ++code) {
      EXPECT_EQ(attacks_any_of_w(position.bitboards[code]), (w & position.bitboards[code]) != 0) << line;
      EXPECT_EQ(attacks_any_of_b(position.bitboards[code]), (b & position.bitboards[code]) != 0) << line;
    }
  }
  EXPECT_EQ(count, 500);
}

TEST(AttackMaps, ThreatFixtures) {
  struct Case {
    const char *what, *fen;
    // Threat maps may mark more squares than listed. Only the listed squares are checked.
    uint64_t in, out;  // squares that must be threatened / must not be
  } cases[] = {
      {"knight attacked by a pawn however defended", "4k3/8/4p3/3N4/2P1P3/2Q5/8/3RK3 w - -",
       squares({"d5"}), 0},
      {"pawn attacked by two pawns, undefended", "4k3/8/2p1p3/3P4/8/8/8/4K3 w - -", squares({"d5"}), 0},
      {"pawn defended by two pawns and three knights", "4k3/8/2p1p3/3P4/2P1P3/1N3N2/4N3/4K3 w - -",
       0, squares({"d5"})},
      {"rook attacked by a knight", "4k3/8/8/8/4n3/8/3R4/4K3 w - -", squares({"d2"}), 0},
      {"rook attacked by a bishop behind its queen", "4k3/8/8/b7/1q6/8/3R4/4K3 w - -", squares({"d2"}), 0},
      {"queen attacked by a rook", "3rk3/8/8/8/8/8/3Q4/4K3 w - -", squares({"d2"}), 0},
      {"queen defended, attacked by a queen", "3qk3/8/8/8/8/8/3Q4/3RK3 w - -", 0, squares({"d2"})},
      {"undefended knight attacked by a rook", "4k3/8/8/8/3r4/8/3N4/7K w - -", squares({"d2"}), 0},
      {"knight attacked by a rook, defended by the king", "4k3/8/8/8/3r4/8/3N4/4K3 w - -", 0, squares({"d2"})},
      {"knight attacked by a rook, defended by a bishop", "4k3/8/8/8/3r4/8/3N4/2B4K w - -", 0, squares({"d2"})},
  };
  for (const Case &c : cases) {
    set_position(c.fen);
    PlyRecord r{};
    fill_threat_maps_w(&r);
    EXPECT_EQ(r.threatened_w & c.in, c.in) << c.what;
    EXPECT_EQ(r.threatened_w & c.out, 0u) << c.what;
    // The same case is repeated on the colour-mirrored board through the Black builder. Xor with
    // 56 keeps a square's low three bits and inverts the upper three, which is how each expected
    // square is carried over.
    set_position(mirror_fen(c.fen).c_str());
    PlyRecord m{};
    fill_threat_maps_b(&m);
    uint64_t mirrored_in = 0, mirrored_out = 0;
    for (uint64_t b = c.in; b;) mirrored_in |= square_bit(pop_lowest(b) ^ 56);
    for (uint64_t b = c.out; b;) mirrored_out |= square_bit(pop_lowest(b) ^ 56);
    EXPECT_EQ(m.threatened_b & mirrored_in, mirrored_in) << c.what;
    EXPECT_EQ(m.threatened_b & mirrored_out, 0u) << c.what;
  }
}

// The two threat builders are colour mirrors of each other.
TEST(AttackMaps, ThreatMapsAreColourMirrors) {
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  int count = 0;
  // Reversing the eight bytes moves bit i to bit i xor 56, the whole-set form of the single-square
  // flip.
  auto flip = [](uint64_t set) { return __builtin_bswap64(set); };
  while (std::getline(in, line) && count < 500) {
    if (line.empty() || line[0] == '#') continue;
    ++count;
    set_position(line.c_str());
    // On each board both builders run, so the comparison covers the builder for the side not to
    // move as well.
    PlyRecord w{}, wb{};
    fill_threat_maps_w(&w);
    fill_threat_maps_b(&wb);
    set_position(mirror_fen(line).c_str());
    PlyRecord b{}, bw{};
    fill_threat_maps_b(&b);
    fill_threat_maps_w(&bw);
    EXPECT_EQ(flip(w.threatened_w), b.threatened_b) << line;
    EXPECT_EQ(flip(wb.threatened_b), bw.threatened_w) << line;
  }
}

}  // namespace
