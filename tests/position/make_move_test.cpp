// Make and unmake: the incremental updates named by their rules, the node countdown, and the
// game-position move against the search's make.
#include "position_test_util.h"

#include <cstring>

#include "eval/eval_tables.h"
#include "position/make_move.h"
#include "search/node_hook.h"

namespace {

// Parses with the board bits filled in from the current position (piece type, captured type, en
// passant), which the make functions read, so it has to run on the position the move is made from.
Move board_move(const char *text) { return parse_move(text, true); }

// before is a copy of the state record taken ahead of the move, so a test can XOR or subtract keys
// across it; undo is filled by make and read back by unmake.
struct Made {
  UndoRecord before, undo;
  Move move;
};

Made make(const char *text) {
  // The initializer copies the state before make_move_* runs, so before really is the state ahead
  // of the move.
  Made m{*position.state(), {}, board_move(text)};
  if (side_to_move == WHITE) make_move_w(m.move, &m.undo);
  else make_move_b(m.move, &m.undo);
  return m;
}

// Chooses the colour twin by side_to_move exactly as make did; this only matches if side_to_move
// still holds the value it had when make ran.
void unmake(const Made &m) {
  if (side_to_move == WHITE) unmake_move_w(m.move, &m.undo);
  else unmake_move_b(m.move, &m.undo);
}

TEST(MakeMove, KingMoveFromE1RemovesBothRights) {
  set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Made m = make("e1e2");
  EXPECT_EQ(position.castling, CASTLE_BK | CASTLE_BQ);
  const uint64_t step = zobrist_pieces[WHITE_KING - 2][sq("e1")] ^ zobrist_pieces[WHITE_KING - 2][sq("e2")];
  // Castling entry 3 is the XOR of the two single White rights (see
  // CastlingKeysComposeFromSingleRights), plus the king's two square keys and the side key.
  EXPECT_EQ(m.before.key ^ position.key, zobrist_castling[3] ^ step ^ SIDE_KEY);
  // The pawn key takes the same castling and king-square terms but no side key.
  EXPECT_EQ(m.before.pawn_key ^ position.pawn_key, zobrist_castling[3] ^ step);
  const int64_t king_step = piece_square_table[WHITE_KING - 2][sq("e2")] -
                            piece_square_table[WHITE_KING - 2][sq("e1")];
  // Dropping both White rights takes 120 << 16 off the sum, on top of the king's own table step
  // from e1 to e2.
  EXPECT_EQ(position.pst_score - m.before.pst_score, -(120LL << 16) + king_step);
}

TEST(MakeMove, RightsAndClocksByMove) {
  struct Case {
    const char *fen, *move;
    int castling, halfmove, ep_square, captured;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", CASTLE_WQ | CASTLE_BQ, 0, 0, BLACK_ROOK},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", CASTLE_WK | CASTLE_BK, 0, 0, BLACK_ROOK},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", CASTLE_WK | CASTLE_WQ, 0, 0, EMPTY},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", CASTLE_BK | CASTLE_BQ, 0, 0, EMPTY},
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", "b1c3", 0, 1, 0, EMPTY},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - -", "e2e4", 0, 0, 20, EMPTY},
      {"4k3/8/8/8/5p2/8/4P3/4K3 w - -", "e2e4", 0, 0, 20, EMPTY},
      {"4k3/8/8/8/8/3p4/4P3/4K3 w - -", "e2e4", 0, 0, 0, EMPTY},  // no pawn beside e4
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", 0, 0, 0, EMPTY},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - -", "d7d5", 0, 0, 43, EMPTY},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 0, 0, 0, EMPTY},  // en passant
  };
  for (const Case &c : cases) {
    set_position(c.fen);
    // Clearing the clock first makes the expected halfmove read 1 where the move advances it and 0
    // where the move resets it, as pawn moves, captures and castling do in these cases.
    position.halfmove_clock = 0;
    Made m = make(c.move);
    EXPECT_EQ(position.castling, c.castling) << c.fen << " " << c.move;
    EXPECT_EQ(position.halfmove_clock, c.halfmove) << c.fen << " " << c.move;
    // An en passant square is set only when an enemy pawn stands beside the target, as with d4 or
    // f4 next to e4; 0 means none, while 20 is e3 and 43 is d6.
    EXPECT_EQ(position.ep_square, c.ep_square) << c.fen << " " << c.move;
    EXPECT_EQ(position.captured_code, c.captured) << c.fen << " " << c.move;
    EXPECT_EQ(m.undo.captured_code, c.captured) << c.fen << " " << c.move;
    // A full recomputation with side_to_move ^ 1, the side to move after the move, must match the
    // incrementally updated key.
    EXPECT_EQ(position.key, compute_key(&position, side_to_move ^ 1)) << c.fen << " " << c.move;
  }
}

TEST(MakeMove, EnPassantCaptureTakesOnePawnOffTheMaterialKey) {
  set_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  Made m = make("e5d6");
  EXPECT_TRUE(is_en_passant(m.move));
  EXPECT_EQ(position.at(sq("d5")), 0u);
  // The material key is a sum of per-piece increments, so removing the d5 pawn lowers it by
  // exactly one Black pawn increment.
  EXPECT_EQ(m.before.material_key - position.material_key, material_increments[BLACK_PAWN - 2]);
  EXPECT_EQ(position.bitboards[BLACK_PAWN], 0u);
}

TEST(MakeMove, CastlingMovesTheRook) {
  set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Made m = make("e1g1");
  EXPECT_EQ(position.at(sq("f1")), piece_words[WHITE_ROOK]);
  EXPECT_EQ(position.at(sq("h1")), 0u);
  EXPECT_EQ(position.king_square[WHITE], sq("g1"));
  unmake(m);
  EXPECT_EQ(current_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // Unmake has put White back on move; the Black twin is only chosen once side_to_move is set by
  // hand.
  side_to_move = BLACK;
  m = make("e8c8");
  EXPECT_EQ(position.at(sq("d8")), piece_words[BLACK_ROOK]);
  EXPECT_EQ(position.at(sq("a8")), 0u);
}

// The light make leaves castling alone (its callers never pass castling).
TEST(MakeMove, LightMakeMatchesFullMakeForOtherMoves) {
  set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  static Position full;
  UndoRecord u1, u2;
  const Move m = board_move("e5f7");
  make_move_w(m, &u1);
  full = position;
  unmake_move_w(m, &u1);
  make_move_light_w(m, &u2);
  // The light make has to agree with the full make byte for byte over the whole Position, not just
  // the keys.
  EXPECT_EQ(memcmp(&full, &position, sizeof full), 0);
  unmake_move_w(m, &u2);
}

// make followed by unmake gives back every byte but captured_code and the history slot written.
TEST(MakeMove, UnmakeRestoresEverything) {
  const char *fens[] = {"r3k3/8/8/8/8/8/1p6/R3K2R b KQq -",
                        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"};
  const char *moves[][4] = {{"b2a1q", "b2b1n", "a8a1", "e8c8"}, {"e1g1", "e1c1", "d5e6", "e2a6"}};
  for (int i = 0; i < 2; ++i) {
    for (const char *text : moves[i]) {
      set_position(fens[i]);
      static Position before;
      before = position;
      Made m = make(text);
      unmake(m);
      // make leaves captured_code and the key_history slot at history_count written, and unmake
      // does not clear them; copying both back lets memcmp check every other byte.
      position.captured_code = before.captured_code;
      position.key_history[before.history_count] = before.key_history[before.history_count];
      EXPECT_EQ(memcmp(&position, &before, sizeof before), 0) << fens[i] << " " << text;
    }
  }
}

// The key guessed before a move is made (to warm the child's hash line) is the made key for the
// moves it covers: quiet moves and captures of every piece, with an en passant square to clear.
TEST(MakeMove, MovedKeyIsTheKeyAfterPlainMovesAndCaptures) {
  struct Case {
    const char *fen, *move;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -", "e5f7"},   // knight takes pawn
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -", "g2h3"},   // pawn takes pawn
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -", "f3f6"},   // queen takes knight
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -", "e2a6"},   // bishop takes bishop
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -", "e1f1"},   // quiet king move
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "e6d5"},   // Black pawn takes
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "h8h4"},   // Black rook, no capture
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "a6e2"},   // Black bishop takes bishop
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "f6e4"},   // Black knight takes pawn
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "e7c5"},   // Black queen, no capture
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -", "e8d8"},   // Black king, no capture
      {"4k3/8/8/3q4/8/8/3R4/4K3 w - -", "d2d5"},                                 // rook takes queen
      {"4k3/8/8/3q4/8/8/3R4/4K3 b - -", "d5d2"},                                 // queen takes rook
      {"4k3/3p4/8/4P3/8/8/8/4K3 w - -", "e5e6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e1d2"},  // the en passant square goes
  };
  for (const Case &c : cases) {
    set_position(c.fen);
    const Move move = board_move(c.move);
    // The key is predicted from the unmade position, then compared with the key that make
    // produces.
    const uint64_t guessed = moved_key(moved_key_base(), move);
    // Quiet lists take the form without a captured piece.
    const bool quiet = position.at(move_to(move)) == 0;
    // The quiet form takes the mover's own type keys and no captured piece, so it is checked only
    // where the target square is empty.
    const uint64_t guessed_quiet = quiet_moved_key(moved_key_base(), move, own_type_keys(move));
    Made m = make(c.move);
    EXPECT_EQ(guessed, position.key) << c.fen << " " << c.move;
    if (quiet) {
      EXPECT_EQ(guessed_quiet, position.key) << c.fen << " " << c.move;
    }
    unmake(m);
  }
}

TEST(MakeMove, NodeCountdownRunsTheHookOnEvery4096thWhiteMove) {
  set_position("4k3/8/8/8/8/8/8/1N2K3 w - -");
  // With the interval at 4096, the 4095 make/unmake pairs below take the countdown from 4096 to 1:
  // each make takes one off and unmake gives nothing back.
  node_countdown = NODE_CHECK_INTERVAL;
  // Starting the batch count at 1 lets the checks below see the hook run, as a step to 2.
  node_batches = 1;
  const Move there = board_move("b1c3");
  UndoRecord undo;
  for (int i = 1; i < 4096; ++i) {
    make_move_w(there, &undo);
    unmake_move_w(there, &undo);
  }
  EXPECT_EQ(node_batches, 1u);
  EXPECT_EQ(node_countdown, 1);
  make_move_w(there, &undo);  // the 4096th runs the hook before it makes the move
  EXPECT_EQ(node_batches, 2u);
  EXPECT_EQ(node_countdown, NODE_CHECK_INTERVAL);
  EXPECT_EQ(position.at(sq("c3")), piece_words[WHITE_KNIGHT]);
  unmake_move_w(there, &undo);
  // The light White make counts too, leaving the countdown one below the reload.
  make_move_light_w(there, &undo);
  EXPECT_EQ(node_countdown, NODE_CHECK_INTERVAL - 1);
  unmake_move_w(there, &undo);
  set_position("1n2k3/8/8/8/8/8/8/4K3 b - -");
  const Move black = board_move("b8c6");
  make_move_b(black, &undo);
  unmake_move_b(black, &undo);
  make_move_light_b(black, &undo);
  // The countdown is expected to stand where the White light make left it after both Black makes.
  EXPECT_EQ(node_countdown, NODE_CHECK_INTERVAL - 1);
}

// The game-position move and the search's make are two ways to the same keys.
TEST(MakeMove, GameMoveAgreesWithSearchMake) {
  const char *lines[] = {
      "e2e4 d7d5 e4d5 g8f6 f1b5 c7c6 d5c6 d8a5 c6b7 a5b5 b7a8q e8d8 g1f3 b5b2 e1g1 b2c1",
      "d2d4 e7e5 d4d5 c7c5 d5c6 b8c6 c1g5 f8b4 c2c3 g8e7 d1d3 e8g8 b1d2 d7d5 e1c1 c8f5",
      "g2g4 h7h5 g4h5 h8h6 g1f3 h6g6 h5g6 e7e5 g6f7 e8e7 f7g8n e7f7 g8h6 g7h6",
  };
  for (const char *line : lines) {
    set_position(START_FEN);
    static Position search;
    // The game path and the search path each keep their own Position and take turns in the one
    // global position.
    search = position;
    int search_side = WHITE;
    const char *s = line;
    while (*s) {
      Move m = parse_move(s, true);
      ASSERT_TRUE(make_game_move(m)) << s;
      // The game state is refreshed before being copied, so its keys are complete when they are
      // compared with the search's.
      refresh_position_state(&position);
      static Position game;
      game = position;
      const int game_side = side_to_move;
      // Swapping in the search copy lets its make continue from its own previous result rather
      // than from the game's.
      position = search;
      UndoRecord undo;
      // Parsed again so the board bits are read from the search's copy of the board.
      Move searched = parse_move(s, true);
      if (search_side == WHITE) make_move_w(searched, &undo);
      else make_move_b(searched, &undo);
      // The search make is driven by search_side rather than side_to_move; this count is checked
      // against the game's side at each step.
      search_side ^= 1;
      EXPECT_EQ(position.key, game.key) << s;
      EXPECT_EQ(position.pawn_key, game.pawn_key) << s;
      EXPECT_EQ(position.material_key, game.material_key) << s;
      EXPECT_EQ(position.pst_score, game.pst_score) << s;
      EXPECT_EQ(memcmp(position.board, game.board, sizeof game.board), 0) << s;
      EXPECT_EQ(position.ep_square, game.ep_square) << s;
      EXPECT_EQ(position.castling, game.castling) << s;
      EXPECT_EQ(search_side, game_side);
      // The search result is saved and the game copy restored for the next make_game_move.
      search = position;
      position = game;
      // Skips the four square characters, then a promotion letter if there is one, then the
      // separating spaces.
      s += 4;
      while (*s && *s != ' ') ++s;
      while (*s == ' ') ++s;
    }
  }
}

}  // namespace
