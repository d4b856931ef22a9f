// Move texts, the two parsers and the expansion of hash-table moves.
#include "position_test_util.h"

#include "position/attacks.h"
#include "search/ply_record.h"

namespace {

TEST(MoveText, CoordinateTexts) {
  struct Case {
    Move move;
    const char *text;
  } cases[] = {
      {NULL_MOVE_WORD, "null"},
      {make_square_move(sq("e2"), sq("e4")) | QUIET_PAWN, "e2e4"},
      {make_square_move(sq("e7"), sq("e8")) | PROMOTION_BITS_QUEEN, "e7e8q"},
      {make_square_move(sq("e2"), sq("e1")) | PROMOTION_BITS_KNIGHT, "e2e1n"},
      {make_square_move(sq("b7"), sq("a8")) | PROMOTION_BITS_ROOK, "b7a8r"},
      {make_square_move(sq("b2"), sq("c1")) | PROMOTION_BITS_BISHOP, "b2c1b"},
      {make_square_move(sq("h7"), sq("h8")) | QUIET_PAWN, "h7h8q"},  // pawn on the last rank
      {make_square_move(sq("a1"), sq("h8")) | QUIET_QUEEN, "a1h8"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(move_text(c.move), c.text);
    EXPECT_STREQ(move_text2(c.move), c.text);
  }
  char buf[8];
  EXPECT_EQ(write_move_text(cases[2].move, buf), 5);
  EXPECT_STREQ(buf, "e7e8q");
  EXPECT_EQ(write_move_text(cases[1].move, buf), 4);
  EXPECT_STREQ(buf, "e2e4");
  // two texts in one line
  const char *a = move_text(cases[1].move), *b = move_text2(cases[3].move);
  EXPECT_STREQ(a, "e2e4");
  EXPECT_STREQ(b, "e2e1n");
}

TEST(MoveText, Parsers) {
  set_position(START_FEN);
  struct Case {
    const char *text;
    Move plain, parsed;  // without board bits
  } cases[] = {
      {"e2e4", make_square_move(12, 28), make_square_move(12, 28)},
      {"E2E4", make_square_move(12, 28), make_square_move(12, 28)},
      {"e7e8Q", make_square_move(52, 60) | PROMOTION_BITS_QUEEN, make_square_move(52, 60)},
      {"e7e8q", make_square_move(52, 60) | PROMOTION_BITS_QUEEN, make_square_move(52, 60) | PROMOTION_BITS_QUEEN},
      {"a2a1n", make_square_move(8, 0) | PROMOTION_BITS_KNIGHT, make_square_move(8, 0) | PROMOTION_BITS_KNIGHT},
      {"a2a1x", make_square_move(8, 0), make_square_move(8, 0)},
      {"0000", 0, 0},
      {"a1a1", make_square_move(0, 0), 0},
      {"A1A1", make_square_move(0, 0), 0},
      {"e2e", 0, 0},
      {"e9e4", 0, 0},
      {"i2e4", 0, 0},
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parse_move_plain(c.text, false), c.plain) << c.text;
    EXPECT_EQ(parse_move(c.text, false), c.parsed) << c.text;
  }
}

TEST(MoveText, BoardBits) {
  set_position("4k3/8/8/3pP3/8/8/8/R3K1N1 w - d6");
  struct Case {
    const char *text;
    int type, captured;
    bool empty_target, en_passant;
  } cases[] = {
      {"g1f3", TYPE_KNIGHT, 0, true, false},
      {"e5d6", TYPE_PAWN, 0, true, true},
      {"e1d1", TYPE_KING, 0, true, false},
      {"a1a8", TYPE_ROOK, 0, true, false},
  };
  for (const Case &c : cases) {
    Move m = parse_move(c.text, true);
    EXPECT_EQ(move_piece_type(m), c.type) << c.text;
    EXPECT_EQ(move_captured_type(m), c.captured) << c.text;
    EXPECT_EQ((m & MOVE_EMPTY_TARGET) != 0, c.empty_target) << c.text;
    EXPECT_EQ(is_en_passant(m), c.en_passant) << c.text;
    EXPECT_EQ(parse_move_plain(c.text, true) & ~MOVE_EN_PASSANT, m & ~MOVE_EN_PASSANT) << c.text;
  }
  set_position("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
  Move capture = parse_move("e4d5", true);
  EXPECT_EQ(move_captured_type(capture), TYPE_PAWN);
  EXPECT_TRUE(is_capture(capture));
  EXPECT_NE(capture & (1ULL << 52), 0u);  // the pawn victim class bit
}

TEST(MoveText, MoveTests) {
  set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  EXPECT_TRUE(is_castling_w(parse_move("e1g1", true)));
  EXPECT_TRUE(is_castling_w(parse_move("e1c1", true) | MOVE_CHECK));
  EXPECT_FALSE(is_castling_w(parse_move("e1f1", true)));
  EXPECT_TRUE(is_king_side_castling(parse_move("e1g1", true)));
  EXPECT_FALSE(is_king_side_castling(parse_move("e1c1", true)));
  set_position("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
  EXPECT_TRUE(is_castling_b(parse_move("e8g8", true)));
  EXPECT_TRUE(is_castling_b(parse_move("e8c8", true)));
  EXPECT_FALSE(is_castling_w(parse_move("e8g8", true)));
  const Move q = make_square_move(52, 60) | PROMOTION_BITS_QUEEN, n = make_square_move(52, 60) | PROMOTION_BITS_KNIGHT;
  EXPECT_TRUE(same_move(q, n));
  EXPECT_FALSE(same_move_with_promotion(q, n));
  EXPECT_TRUE(same_move_with_promotion(q, q | MOVE_CHECK));
  EXPECT_TRUE(is_promotion_w(q));
  EXPECT_TRUE(is_promotion_b(make_square_move(12, 4) | QUIET_PAWN));
}

TEST(MoveText, HashMoveDecoder) {
  struct Case {
    const char *fen, *move;
    bool playable;
    const char *text;  // of the decoded word
  } cases[] = {
      {START_FEN, "e2e4", true, "e2e4"},
      {START_FEN, "e7e5", false, ""},            // a Black piece for White
      {START_FEN, "e3e4", false, ""},            // empty from-square
      {START_FEN, "d1d2", false, ""},            // onto an own piece
      {"4k3/8/8/8/8/8/8/4KQ2 w - -", "f1f8", true, "f1f8"},
      {"4k3/8/8/8/8/8/8/3QK3 w - -", "d1e8", false, ""},  // would capture the king
      {"r3k2r/8/8/8/8/8/8/R3K2R w - -", "e1g1", false, ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w K -", "e1g1", true, "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w K -", "e1g1", false, ""},  // f1 taken
      {"r3k2r/8/8/8/8/8/8/R3K2R w Q -", "e1c1", true, "e1c1"},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", true, "a7a8q"},
      {"4k3/8/8/8/8/8/P7/4K3 w - -", "a2a1", false, ""},     // a White pawn onto the first rank
      {"r3k2r/8/8/8/8/8/8/R3K2R b k -", "e8g8", true, "e8g8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b K -", "e8g8", false, ""},
      {"4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1", true, "a2a1q"},
      // Square pairs that the piece on the from-square cannot make here: entries of other
      // positions that share the bucket and the stored key bits.
      {START_FEN, "f1c4", false, ""},                          // a bishop through the e2 pawn
      {START_FEN, "d1h5", false, ""},                          // a queen through e2
      {START_FEN, "a1a3", false, ""},                          // a rook through a2
      {START_FEN, "g1g3", false, ""},                          // a knight along a file
      {START_FEN, "e1e3", false, ""},                          // a king two squares
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "a1h8", false, ""},       // a rook along a diagonal
      {"4k3/8/8/8/8/8/8/2B1K3 w - -", "c1c7", false, ""},      // a bishop along a file
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", "a1b3", false, ""},       // a queen like a knight
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", "a1h8", true, "a1h8"},
      {START_FEN, "e2e5", false, ""},                          // a pawn three squares
      {START_FEN, "e2d3", false, ""},                          // a pawn diagonally onto an empty square
      {"4k3/8/8/8/4P3/8/8/4K3 w - -", "e4e3", false, ""},      // a pawn backwards
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e5", false, ""},      // two squares off its first rank
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e3", false, ""},    // a push onto a piece
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", "e2e4", false, ""},    // ... onto a piece two ahead
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e4", false, ""},    // ... over a piece
      {"4k3/8/8/8/8/3n4/4P3/4K3 w - -", "e2d3", true, "e2d3"},  // a capture
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", true, "e2e4"},
      {"4k3/8/8/P6p/8/8/8/4K3 w - h6", "a5h6", false, ""},      // en passant from the far file
      {"4k3/8/8/8/8/8/1p6/4K3 b - -", "b2a1", false, ""},       // a capture onto an empty corner
      {"4k3/8/8/8/8/8/1p6/N3K3 b - -", "b2a1", true, "b2a1q"},
      {"4k3/4p3/8/8/8/8/8/4K3 b - -", "e7e4", false, ""},       // Black's pawns go down the board
      {"4k3/4p3/8/8/8/8/8/4K3 b - -", "e7e5", true, "e7e5"},
      {"r3k2r/8/8/8/8/8/8/RN2K2R w Q -", "e1c1", false, ""},   // b1 taken
      {"rn2k2r/8/8/8/8/8/8/R3K2R b q -", "e8c8", false, ""},   // b8 taken
  };
  for (const Case &c : cases) {
    set_position(c.fen);
    Move text = parse_move(c.move, false);
    unsigned short_move = unsigned(text & SAME_MOVE_MASK);
    Move m = side_to_move == WHITE ? decode_hash_move_w(short_move) : decode_hash_move_b(short_move);
    EXPECT_EQ(m != 0, c.playable) << c.fen << " " << c.move;
    if (!m) continue;
    EXPECT_STREQ(move_text(m), c.text);
    EXPECT_NE(m & MOVE_HASH, 0u);
    Move parsed = parse_move(c.move, true);
    EXPECT_EQ(m & 0x380001ff & ~MOVE_TYPE_MASK, parsed & 0x380001ff & ~MOVE_TYPE_MASK) << c.move;
    EXPECT_EQ(move_piece_type(m), move_piece_type(parsed)) << c.move;
  }
  set_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  Move ep = decode_hash_move_w(unsigned(make_square_move(sq("e5"), sq("d6"))));
  EXPECT_TRUE(is_en_passant(ep));
  EXPECT_EQ(move_captured_type(ep), TYPE_PAWN);
}

// Figurine texts read the board after the move and the attack maps of the next ply record.
TEST(MoveText, FigurineTexts) {
  struct Case {
    const char *fen, *move, *text;
  } cases[] = {
      {"4k3/8/8/4p3/2N5/5N2/8/4K3 w - -", "f3e5", "kfxe5"},
      {"4k3/5N2/8/4p3/8/5N2/8/4K3 w - -", "f3e5", "k3xe5"},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - -", "f3e5", "kxe5"},
      // the second knight is pinned: no disambiguation
      {"4k3/8/8/4p3/K1N4r/5N2/8/8 w - -", "f3e5", "kxe5"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", "e4"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", "ixd5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "e4d5", "iexd5"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "0-0"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "0-0-0"},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", "ma8+"},
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "a1a8", "la8+"},
      {"4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1n", "Ka1"},
  };
  for (const Case &c : cases) {
    static char rows[4][128];
    std::string line = std::string("position fen ") + c.fen + " moves " + c.move;
    apply_position_command(line.c_str(), rows);
    PlyRecord *next = &ply_stack[1];
    if (side_to_move == WHITE) fill_attack_maps_w(next);
    else fill_attack_maps_b(next);
    EXPECT_STREQ(figurine_move_text(parse_move(c.move, false), position.state(), &ply_stack[0],
                                    side_to_move ^ 1),
                 c.text)
        << c.fen << " " << c.move;
  }
}

}  // namespace
