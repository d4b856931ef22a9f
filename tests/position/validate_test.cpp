// The validity test that every search runs on the game position first.
#include "position_test_util.h"

namespace {

// One row of the table: the command goes through apply_position_command, then spoil, if set, edits
// the globals, and valid is what validate_position must return.
struct Case {
  const char *what;
  const char *command;
  void (*spoil)();  // a change made to the position afterwards, or null
  bool valid;
};

// Board edits call refresh_position_state after the change; this one adds a second White king on
// a1 to the start position.
void add_white_king() {
  position.at(sq("a1")) = piece_words[WHITE_KING];
  refresh_position_state(&position);
}
void add_ninth_pawn() {
  position.at(sq("a3")) = piece_words[WHITE_PAWN];
  refresh_position_state(&position);
}
void drop_rook_h1() {
  position.at(sq("h1")) = 0;
  refresh_position_state(&position);
}
// The key spoils change one stored key and leave the board alone, so only that key disagrees with
// the pieces.
void spoil_key() { position.key ^= 1; }
void spoil_pawn_key() { position.pawn_key ^= 1; }
void spoil_material_key() { position.material_key += 1; }
void clock_beyond_history() { position.halfmove_clock = position.history_count + 1; }
// Sets 2, outside the two colours; the loop masks it back afterwards.
void wrong_side() { side_to_move = 2; }
// The key is recomputed for the new side so that only the attack is wrong: with White to move, the
// rook on e1 attacks the king on e8.
void pass_the_turn() {
  side_to_move ^= 1;
  position.key = compute_key(&position, side_to_move);
}
// The start position has no Black pawn on d5 to go with d6, and the key is recomputed so that only
// the square disagrees.
void stray_en_passant() {
  position.ep_square = sq("d6");
  position.key = compute_key(&position, side_to_move);
}

TEST(Validate, Cases) {
  const Case cases[] = {
      {"start position", "position startpos", nullptr, true},
      {"after moves", "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", nullptr, true},
      {"en passant", "position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6", nullptr, true},
      {"Black to move", "position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", nullptr, true},
      // the FEN parser drops rights the board cannot support
      {"castling right without its rook", "position fen r3k2r/8/8/8/8/8/8/R3K3 w Kkq -", nullptr, true},
      {"castling right, king moved away", "position fen r3k2r/8/8/8/8/8/8/R2K3R w Q -", nullptr, true},
      {"rook gone by hand", "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", drop_rook_h1, false},
      {"two White kings", "position startpos", add_white_king, false},
      {"nine White pawns", "position fen 4k3/8/8/8/8/8/PPPPPPPP/4K3 w - -", add_ninth_pawn, false},
      {"the side to move can take the king", "position fen 4k3/p7/8/8/8/8/8/4R1K1 b - -", pass_the_turn, false},
      {"key differs", "position startpos", spoil_key, false},
      {"pawn key differs", "position startpos", spoil_pawn_key, false},
      {"material key differs", "position startpos", spoil_material_key, false},
      {"clock beyond the history", "position startpos moves g1f3", clock_beyond_history, false},
      {"side to move out of range", "position startpos", wrong_side, false},
      {"en-passant square without its pawns", "position startpos", stray_en_passant, false},
  };
  for (const Case &c : cases) {
    static char rows[4][128];
    testing::internal::CaptureStdout();
    apply_position_command(c.command, rows);
    testing::internal::GetCapturedStdout();
    if (c.spoil) c.spoil();
    EXPECT_EQ(validate_position(), c.valid) << c.what;
    // Masks side_to_move back into 0 or 1 after wrong_side, 2 becoming 0.
    side_to_move &= 1;
  }
}

}  // namespace
