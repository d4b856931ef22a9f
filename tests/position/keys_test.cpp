// Keys, material key and piece-square sum computed from the board.
#include "position_test_util.h"

#include "eval/eval_tables.h"

namespace {

TEST(Keys, StartPositionMaterialKeyFields) {
  set_position(START_FEN);
  const MaterialKey k = position.material_key;
  EXPECT_EQ(k, 0x200aaafe0101cd51ULL);
  EXPECT_EQ(k & 0x1ffff, 118097u);             // the largest material-table index
  EXPECT_EQ((k >> 17) & 0xff, 128u);           // balance 0
  EXPECT_EQ((k >> 25) & 0x1ff, 256u);          // full game phase
  EXPECT_EQ((k >> 48) & 3, 2u);                // White bishops
  EXPECT_EQ((k >> 50) & 3, 2u);                // Black bishops
  EXPECT_EQ(k >> 56, 32u);                     // pieces, kings included
}

TEST(Keys, MaterialKeyOfSmallSets) {
  struct Case {
    const char *fen;
    MaterialKey want;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - -", MATERIAL_KEY_KINGS},
      {"4k3/8/8/8/8/8/8/2B1K3 w - -", MATERIAL_KEY_KINGS + material_increments[SLOT_WHITE_DARK_BISHOP]},
      {"4k3/8/8/8/8/8/8/4KB2 w - -", MATERIAL_KEY_KINGS + material_increments[WHITE_BISHOP - 2]},
      {"2b1k3/8/8/8/8/8/8/4K3 w - -", MATERIAL_KEY_KINGS + material_increments[BLACK_BISHOP - 2]},
      {"4kb2/8/8/8/8/8/8/4K3 w - -", MATERIAL_KEY_KINGS + material_increments[SLOT_BLACK_DARK_BISHOP]},
      {"4k3/p7/8/8/8/8/8/4K3 w - -", MATERIAL_KEY_KINGS + material_increments[BLACK_PAWN - 2]},
  };
  for (const Case &c : cases) {
    set_position(c.fen);
    EXPECT_EQ(position.material_key, c.want) << c.fen;
  }
}

// Two bishops on light squares read like one on a dark square in the presence bits, but the
// count field says two.
TEST(Keys, TwoLightSquareBishopsCarryIntoTheDarkBit) {
  set_position("4k3/8/8/8/8/8/8/3BKB2 w - -");  // d1 and f1 are light squares
  const MaterialKey k = position.material_key;
  EXPECT_FALSE((k >> 34) & 1);
  EXPECT_TRUE((k >> 35) & 1);
  EXPECT_EQ((k >> 48) & 3, 2u);
}

TEST(Keys, PawnKeyBishopEntries) {
  struct Case {
    const char *without;  // the start position without one bishop
    uint64_t difference;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq -", BISHOP_KEY_WHITE_DARK},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK1NR w KQkq -", BISHOP_KEY_WHITE_LIGHT},
      {"rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", BISHOP_KEY_BLACK_LIGHT},
      {"rnbqk1nr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", BISHOP_KEY_BLACK_DARK},
  };
  set_position(START_FEN);
  const uint64_t start = position.pawn_key;
  for (const Case &c : cases) {
    set_position(c.without);
    EXPECT_EQ(position.pawn_key ^ start, c.difference) << c.without;
  }
}

TEST(Keys, SameColouredBishopPairCancelsInPawnKey) {
  set_position("2b1kb2/8/8/8/8/8/8/4K3 w - -");  // c8 light, f8 dark: both count
  const uint64_t two_colours = position.pawn_key;
  set_position("4k3/8/8/8/8/8/8/4K3 w - -");
  const uint64_t bare = position.pawn_key;
  EXPECT_EQ(two_colours ^ bare, BISHOP_KEY_BLACK_LIGHT ^ BISHOP_KEY_BLACK_DARK);
  set_position("4k3/8/8/8/8/8/8/b3K1b1 w - -");  // a1 and g1: both dark, they cancel
  EXPECT_EQ(position.pawn_key, bare);
}

TEST(Keys, SideToMoveChangesOnlyTheKey) {
  set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  const UndoRecord white = *position.state();
  set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -");
  EXPECT_EQ(white.key ^ position.key, SIDE_KEY);
  EXPECT_EQ(white.pawn_key, position.pawn_key);
  EXPECT_EQ(white.material_key, position.material_key);
}

TEST(Keys, CastlingKeysComposeFromSingleRights) {
  EXPECT_EQ(zobrist_castling[0], 0u);
  for (int rights = 0; rights < 16; ++rights) {
    uint64_t k = 0;
    for (int bit = 0; bit < 4; ++bit)
      if (rights & (1 << bit)) k ^= zobrist_castling[1 << bit];
    EXPECT_EQ(zobrist_castling[rights], k) << rights;
  }
  EXPECT_EQ(castling_rights_score[1], -(100LL << 16));
  EXPECT_EQ(castling_rights_score[6], 80LL << 16);
}

TEST(Keys, EnPassantOnFileAStillCounts) {
  set_position("4k3/8/8/pP6/8/8/8/4K3 w - a6");
  EXPECT_EQ(position.ep_square, sq("a6"));
  const uint64_t with_ep = position.key;
  set_position("4k3/8/8/pP6/8/8/8/4K3 w - -");
  EXPECT_EQ(with_ep ^ position.key, zobrist_ep[0]);
}

// The castling part of the start position's piece-square sum is zero; rights add their values.
TEST(Keys, PieceSquareSumCastlingPart) {
  set_position(START_FEN);
  const int64_t with_rights = position.pst_score;
  set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
  EXPECT_EQ(with_rights, position.pst_score);
  set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K -");
  EXPECT_EQ(position.pst_score - with_rights, 100LL << 16);
  int64_t sum = 0x80008000LL;
  for (int s = 0; s < 64; ++s)
    if (position.at(s)) sum += piece_square_table[word_code(position.at(s)) - 2][s];
  EXPECT_EQ(position.pst_score, sum + (100LL << 16));
}

// The key constants are part of the program: both builds and every process must agree (the
// processes share one hash table and saved hash files hold keys).
TEST(Keys, ConstantsAreFixed) {
  uint64_t mix = 0;
  for (auto &row : zobrist_pieces)
    for (uint64_t k : row) mix = mix * 31 + k;
  for (uint64_t k : zobrist_ep) mix = mix * 31 + k;
  for (uint64_t k : zobrist_castling) mix = mix * 31 + k;
  EXPECT_EQ(mix, 0xf05c41524a26c0b4ULL);
  set_position(START_FEN);
  EXPECT_EQ(position.key, 0xcb81d0d894a16a76ULL);
}

}  // namespace
