// Exchange tests on small fixtures, and their colour symmetry over real positions.
#include "position_test_util.h"

#include <fstream>

#include "position/exchange.h"

namespace {

// Stakes are written in units and multiplied by V before each call.
constexpr int V = SEE_UNIT;

struct Fixture {
  const char *what, *fen;
  const char *square;
  // The stake is the value that must be kept on the square.
  int stake;        // in units
  uint64_t barred;  // enemy pieces left out of `allowed` (pinned)
  bool holds, holds_strict;
};

// White pieces: the square is where the piece arrives (the move not yet made).
const Fixture white_fixtures[] = {
    {"knight attacked by a pawn, defended", "4k3/8/4p3/8/4P3/8/8/4K3 w - -", "d5", 8, 0, false, false},
    {"pawn exchange, no second attacker", "4k3/8/4p3/8/2P5/8/8/4K3 w - -", "d5", 2, 0, true, false},
    {"pawn exchange, second attacker", "4k3/8/1n2p3/8/2P5/8/8/4K3 w - -", "d5", 2, 0, false, false},
    {"rook backed by a rook on another line", "3rk3/8/8/8/R7/8/8/4K3 w - -", "d4", 12, 0, true, false},
    {"rook without backing", "3rk3/8/8/8/8/8/8/4K3 w - -", "d4", 12, 0, false, false},
    {"queen on an eighth-rank square with a promoting pawn", "7r/4P3/8/8/8/8/8/k3K3 w - -", "d8", 24, 0, true, true},
    {"queen on an eighth-rank square, no pawn", "7r/8/8/8/8/8/8/k3K3 w - -", "d8", 24, 0, false, false},
    {"pinned pawn may not capture", "4k3/8/4p3/8/8/8/8/4K3 w - -", "d5", 8, squares({"e6"}), true, true},
    {"knight next to the king, defended", "4k3/R7/8/8/8/8/8/5K2 w - -", "e7", 8, 0, true, true},
    {"knight next to the king, undefended", "4k3/8/8/8/8/8/8/5K2 w - -", "e7", 8, 0, false, false},
    {"bishop attacked by a bishop, defended by a pawn", "4k3/8/5b2/8/8/2P5/8/4K3 w - -", "d4", 8, 0, false, false},
    {"queen attacked by a knight", "4k3/8/8/8/2n5/8/8/4K3 w - -", "d2", 24, 0, false, false},
    {"nothing attacks", "4k3/8/8/8/8/8/8/4K3 w - -", "d4", 24, 0, true, true},
};

TEST(Exchange, WhiteFixtures) {
  for (const Fixture &f : white_fixtures) {
    set_position(f.fen);
    const int s = sq(f.square);
    // Barred pieces are cleared from allowed, so they take no part in the exchange.
    const uint64_t allowed = ~f.barred;
    // Only zero versus non-zero is compared. A non-zero result means the stake holds.
    EXPECT_EQ(see_gate_w(s, position.occupied, allowed, f.stake * V) != 0, f.holds) << f.what;
    EXPECT_EQ(see_gate_strict_w(s, position.occupied, allowed, f.stake * V) != 0, f.holds_strict) << f.what;
  }
}

// The same fixtures mirrored, through the Black functions.
TEST(Exchange, BlackFixturesMirrorTheWhiteOnes) {
  for (const Fixture &f : white_fixtures) {
    set_position(mirror_fen(f.fen).c_str());
    // Both the square and every barred square are flipped with xor 56 to match the mirrored board.
    const int s = sq(f.square) ^ 56;
    uint64_t barred = 0;
    for (uint64_t b = f.barred; b;) barred |= square_bit(pop_lowest(b) ^ 56);
    EXPECT_EQ(see_gate_b(s, position.occupied, ~barred, f.stake * V) != 0, f.holds) << f.what;
    EXPECT_EQ(see_gate_strict_b(s, position.occupied, ~barred, f.stake * V) != 0, f.holds_strict) << f.what;
  }
}

TEST(Exchange, NoStakeHoldsWithoutLookingAtTheBoard) {
  set_position("4k3/8/4p3/8/8/8/8/4K3 w - -");
  // A stake of zero or below must hold even though a pawn attacks d5.
  for (int v : {0, -V, -24 * V}) {
    EXPECT_NE(see_gate_w(sq("d5"), position.occupied, ~0ULL, v), 0);
    EXPECT_NE(see_gate_strict_b(sq("d5"), position.occupied, ~0ULL, v), 0);
  }
}

// Over real positions: every square, several stakes; the Black function on the mirrored
// position agrees with the White one, and the strict test never holds where the normal fails.
TEST(Exchange, ColourSymmetryAndStrictnessOverRealPositions) {
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  int positions = 0;
  const int stakes[] = {2, 8, 12, 24};
  while (std::getline(in, line) && positions < 300) {
    if (line.empty() || line[0] == '#') continue;
    ++positions;
    set_position(line.c_str());
    int white[64][4], strict[64][4];
    for (int s = 0; s < 64; ++s)
      for (int k = 0; k < 4; ++k) {
        // The square's own bit is cleared from the occupancy before every query.
        const uint64_t occ = position.occupied & ~square_bit(s);
        white[s][k] = see_gate_w(s, occ, ~0ULL, stakes[k] * V) != 0;
        strict[s][k] = see_gate_strict_w(s, occ, ~0ULL, stakes[k] * V) != 0;
        // Wherever the strict test holds, the normal one must hold too.
        if (strict[s][k]) {
          EXPECT_TRUE(white[s][k]) << line << " square " << s;
        }
      }
    set_position(mirror_fen(line).c_str());
    for (int s = 0; s < 64; ++s)
      for (int k = 0; k < 4; ++k) {
        uint64_t occ = position.occupied & ~square_bit(s ^ 56);
        // The mirrored Black results must match the White results at every square and stake.
        // ASSERT stops at the first disagreement.
        ASSERT_EQ(see_gate_b(s ^ 56, occ, ~0ULL, stakes[k] * V) != 0, white[s][k] != 0) << line << " square " << s;
        ASSERT_EQ(see_gate_strict_b(s ^ 56, occ, ~0ULL, stakes[k] * V) != 0, strict[s][k] != 0) << line;
      }
  }
  // Fails if the file holds fewer than 300 usable lines.
  EXPECT_EQ(positions, 300);
}

}  // namespace
