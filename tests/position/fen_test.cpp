// FEN reading and writing, and the "position" command with its move list.
#include "position_test_util.h"

#include <cstring>
#include <string>

namespace {

const char *const INVALID = "info string Invalid FEN string.\n";

TEST(Fen, RoundTrips) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {START_FEN, START_FEN},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"},
      {"r2q1rk1/p4pp1/2nb1n1p/1p1p4/1PpPbB2/2P1N1PP/P2QNPB1/R3K2R b KQ b3 0 14",
       "r2q1rk1/p4pp1/2nb1n1p/1p1p4/1PpPbB2/2P1N1PP/P2QNPB1/R3K2R b KQ b3"},
      // the en-passant square counts only where a capture is possible
      {"4k3/8/8/4pP2/8/8/8/4K3 w - e6", "4k3/8/8/4pP2/8/8/8/4K3 w - e6"},
      {"4k3/8/8/4p3/8/8/8/4K3 w - e6", "4k3/8/8/4p3/8/8/8/4K3 w - -"},
      {"4k3/8/8/p7/7P/8/8/4K3 w - a6", "4k3/8/8/p7/7P/8/8/4K3 w - -"},
      {"4k3/8/8/8/4pP2/8/8/4K3 w - e3", "4k3/8/8/8/4pP2/8/8/4K3 w - -"},  // wrong rank
      // upper-case side letters
      {"4k3/8/8/8/8/8/8/4K3 W - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
      {"4k3/8/8/8/8/8/8/4K3 B - -", "4k3/8/8/8/8/8/8/4K3 b - -"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", "r3k2r/8/8/8/8/8/8/R3K2R w Kq -"},
      {"  4k3/8/8/8/8/8/8/4K3   b   -   -  ", "4k3/8/8/8/8/8/8/4K3 b - -"},
  };
  for (const Case &c : cases) {
    std::string out = parse_fen_output(c.in);
    EXPECT_EQ(out, "") << c.in;
    EXPECT_EQ(current_fen(), c.out) << c.in;
    EXPECT_EQ(position.halfmove_clock, 0);
    EXPECT_EQ(position.history_count, 0);
  }
}

TEST(Fen, EnPassantSquareRule) {
  set_position("4k3/8/8/4pP2/8/8/8/4K3 w - e6");
  EXPECT_EQ(position.ep_square, 44);
  const uint64_t with_ep = position.key;
  set_position("4k3/8/8/4pP2/8/8/8/4K3 w - -");
  EXPECT_EQ(with_ep ^ position.key, zobrist_ep[4]);
  set_position("4k3/8/8/4p3/8/8/8/4K3 w - e6");
  EXPECT_EQ(position.ep_square, 0);
}

// Texts that are no legal chess position: the message, and nothing changes.
TEST(Fen, HostileTextsAreRefusedAndChangeNothing) {
  const std::string long_digits(7000, '1');
  const std::string long_blanks = "4k3/8/8/8/8/8/8/4K3 w - -" + std::string(8000, ' ') + "x";
  const std::string hostile[] = {
      "",
      "   ",
      "8/8/8/8/8/8/8/k w - -",                        // short ranks
      "8/8/8/8/8/8/8/k",                              // no fields at all
      "4k3/8/8/8/8/8/8/4K3 w KQkq 0 1",               // no en-passant field: "0" read there
      "4k3/8/8/8/8/8/8/4K3 w - A0",                   // en-passant square off the board
      "4k3/8/8/8/8/8/8/4K3 w - h9",
      "4k3/8/8/8/8/8/8/4K3 w - e",
      "8/8/8/8/8/8/8/8 w - -",                        // no king
      "4k3/8/8/8/8/8/8/8 w - -",                      // no White king
      "4k3/8/8/8/8/8/8/4K2K w - -",                   // two White kings
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -",            // nine pawns
      "P3k3/8/8/8/8/8/8/4K3 w - -",                   // pawn on the eighth rank
      "4k3/8/8/8/8/8/8/p3K3 w - -",                   // pawn on the first rank
      "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - -",           // a promoted queen with all pawns left
      "4k3/8/8/8/8/8/8/4R1K1 w - -",                  // the side not to move is in check
      "3k4/8/8/8/8/8/8/3K4 w - -" "x",                // side field broken by the check
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",   // nine squares
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",    // seven squares
      "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNa w KQkq -",   // a file letter as a piece
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QK -",     // castling letters out of order
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KZ -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq -",  // eight slashes
      long_digits + "/8/8/8/8/8/8/8 w - -",
      long_blanks,
  };
  set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -");
  static Position before;
  before = position;
  for (const std::string &text : hostile) {
    bool taken = true;
    EXPECT_EQ(parse_fen_output(text.c_str(), &taken), INVALID) << text.substr(0, 60);
    EXPECT_FALSE(taken) << text.substr(0, 60);
    EXPECT_EQ(memcmp(&position, &before, sizeof before), 0) << text.substr(0, 60);
    EXPECT_EQ(side_to_move, BLACK);
  }
}

TEST(Fen, CheckFenSyntax) {
  struct Case {
    const char *text;
    bool ok;
  } cases[] = {
      {START_FEN, true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR B KQkq -", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", false},  // two fields ended
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;", false},
      {"", false},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    bool ok = check_fen(c.text);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? "" : INVALID) << c.text;
  }
}

TEST(Fen, RecordParserKeepsTheSideInTheKey) {
  set_position(START_FEN);
  static Position before, record;
  before = position;
  ASSERT_TRUE(parse_fen_record(&record, "4k3/8/8/8/8/8/8/4K3 b - -"));
  EXPECT_EQ(record.key, compute_key(&record, BLACK));
  EXPECT_EQ(record.king_square[WHITE], sq("e1"));
  EXPECT_EQ(memcmp(&position, &before, sizeof before), 0);
  EXPECT_EQ(side_to_move, WHITE);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(parse_fen_record(&record, "8/8/8/8/8/8/8/k w - -"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), INVALID);
}

// ---- the position command ----

struct Applied {
  int count;
  std::string fen, out;
};

Applied apply(const std::string &line) {
  static char rows[4][128];
  testing::internal::CaptureStdout();
  int n = apply_position_command(line.c_str(), rows);
  std::string out = testing::internal::GetCapturedStdout();
  return {n, current_fen(), out};
}

TEST(PositionCommand, StartposAndFenFormsAgree) {
  Applied a = apply("position startpos moves e2e4 e7e5");
  const UndoRecord first = *position.state();
  Applied b = apply("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5");
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(a.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(b.fen, a.fen);
  EXPECT_EQ(position.key, first.key);
  EXPECT_EQ(position.history_count, 2);
  EXPECT_EQ(position.halfmove_clock, 0);
  EXPECT_EQ(position.key, compute_key(&position, side_to_move));
}

TEST(PositionCommand, MoveLists) {
  struct Case {
    const char *line;
    int count;
    const char *fen;
  } cases[] = {
      {"position startpos", 0, START_FEN},
      {"position startpos moves g1f3 g8f6 f3g1", 3, "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8q", 1, "Q3k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8n", 1, "N3k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8r", 1, "R3k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8b", 1, "B3k3/8/8/8/8/8/8/4K3 b - -"},
      // a promotion without a piece letter, or with an upper-case one, becomes a queen
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8", 1, "Q3k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8N", 1, "Q3k3/8/8/8/8/8/8/4K3 b - -"},
      {"position fen 4k3/8/8/8/8/8/p7/4K3 b - - moves a2a1n", 1, "4k3/8/8/8/8/8/8/n3K3 w - -"},
      // the last move without a trailing blank, and trailing blanks
      {"position startpos moves e2e4", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
      {"position startpos moves e2e4   ", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
      // the null move passes the turn; the en-passant square goes with it
      {"position fen 4k3/8/8/8/3p4/8/4P3/4K3 w - - moves e2e4 0000", 2, "4k3/8/8/8/3pP3/8/8/4K3 w - -"},
      {"position fen 4k3/8/8/8/3p4/8/4P3/4K3 w - - moves e2e4", 1, "4k3/8/8/8/3pP3/8/8/4K3 b - e3"},
      {"position fen 4k3/8/8/8/3p4/8/4P3/4K3 w - - moves e2e4 d4e3", 2, "4k3/8/8/8/8/4p3/8/4K3 w - -"},
      // castling moves the rook and needs the right, the rook and empty squares
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - moves e1g1 e8c8", 2, "2kr3r/8/8/8/8/8/8/R4RK1 w - -"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w - - moves e1g1", 0, "r3k2r/8/8/8/8/8/8/R3K2R w - -"},
      {"position fen r3k2r/8/8/8/8/8/8/RN2K2R w Q - moves e1c1", 0, "r3k2r/8/8/8/8/8/8/RN2K2R w Q -"},
      // moves that cannot be played end the list
      {"position startpos moves e3e4 e7e5", 0, START_FEN},              // empty from-square
      {"position startpos moves e7e5", 0, START_FEN},                   // the other side's piece
      {"position startpos moves d1d2", 0, START_FEN},                   // onto an own piece
      {"position startpos moves e2e4 xyz e7e5", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
      // moves that are not legal where they stand end the list
      {"position fen 4k3/p7/8/8/8/8/8/4R1K1 b - - moves a7a6 e1e8", 0, "4k3/p7/8/8/8/8/8/4R1K1 b - -"},
      {"position startpos moves b1b8", 0, START_FEN},
      {"position startpos moves e2e5", 0, START_FEN},
      {"position startpos moves e2e4 e7e5 f1b5 d7d6", 3, "rnbqkbnr/pppp1ppp/8/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq -"},
      {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - moves e2c3", 0, "4k3/4r3/8/8/8/8/4N3/4K3 w - -"},
      {"position fen k3r3/8/8/8/8/8/8/4K2R w K - moves e1g1", 0, "k3r3/8/8/8/8/8/8/4K2R w K -"},
      {"position fen k4r2/8/8/8/8/8/8/4K2R w K - moves e1g1", 0, "k4r2/8/8/8/8/8/8/4K2R w K -"},
      {"position fen k3r3/8/8/8/8/8/8/4K3 w - - moves 0000", 0, "k3r3/8/8/8/8/8/8/4K3 w - -"},
      {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 moves e5d6", 1, "4k3/8/3P4/8/8/8/8/4K3 b - -"},
      // a fifth character that is no piece letter is passed over, as the parser reads it
      {"position startpos moves e2e4x e7e5", 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
      // no FEN word: the start position whatever else the line says
      {"position garbage moves e2e4", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
  };
  for (const Case &c : cases) {
    Applied a = apply(c.line);
    EXPECT_EQ(a.count, c.count) << c.line;
    EXPECT_EQ(a.fen, c.fen) << c.line;
    EXPECT_EQ(a.out, "") << c.line;
    EXPECT_EQ(position.key, compute_key(&position, side_to_move)) << c.line;
    EXPECT_EQ(position.history_count, c.count) << c.line;
  }
}

// The command a position line leaves behind (the line without its unplayed moves) gives the
// same game when it is applied again, as after every search that was left early.
TEST(PositionCommand, KeptCommandRebuildsTheSameGame) {
  struct Case {
    const char *line, *kept;
  } cases[] = {
      {"position startpos moves e2e4 e7e5", "position startpos moves e2e4 e7e5"},
      {"position startpos moves e2e4 b1b8 e7e5", "position startpos moves e2e4"},
      {"position startpos moves b1b8", "position startpos"},
      {"position startpos moves", "position startpos moves"},
      {"position fen 8/1p3k2/8/8/8/4K3/8/8 b -  moves e2e4", "position fen 8/1p3k2/8/8/8/4K3/8/8 b - "},
      {"position fen 8/1p3k2/8/8/8/4K3/8/8 b - - 0 1 moves f7f6 xyz", "position fen 8/1p3k2/8/8/8/4K3/8/8 b - - 0 1 moves f7f6"},
      {"position startpos moves e2e4xx e7e5", "position startpos moves e2e4xx"},
  };
  for (const Case &c : cases) {
    static char rows[4][128];
    size_t kept = 0;
    apply_position_command(c.line, rows, &kept);
    EXPECT_EQ(std::string(c.line, kept), c.kept);
    const std::string fen = current_fen();
    const uint64_t key = position.key;
    const int history = position.history_count;
    apply_position_command(std::string(c.line, kept).c_str(), rows);
    EXPECT_EQ(current_fen(), fen) << c.line;
    EXPECT_EQ(position.key, key) << c.line;
    EXPECT_EQ(position.history_count, history) << c.line;
  }
}

TEST(PositionCommand, NullMoveKeepsClockAtZeroAndFlipsSide) {
  Applied a = apply("position startpos moves g1f3 0000");
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(side_to_move, WHITE);
  EXPECT_EQ(position.halfmove_clock, 0);
  a = apply("position startpos moves a1a1");
  EXPECT_EQ(side_to_move, BLACK);
}

TEST(PositionCommand, RefusedFenLeavesTheGamePosition) {
  apply("position startpos moves e2e4");
  static Position before;
  before = position;
  Applied a = apply("position fen 8/8/8/8/8/8/8/k w - - moves e7e5");
  EXPECT_EQ(a.out, INVALID);
  EXPECT_EQ(a.count, -1);
  EXPECT_EQ(memcmp(&position, &before, sizeof before), 0);
  EXPECT_EQ(side_to_move, BLACK);
}

// The key history holds 1024 keys and keeps room for the deepest search line: a longer game
// keeps the keys since its last capture or pawn move, all that repetition detection reads.
TEST(PositionCommand, LongGamesArePlayedWhole) {
  std::string shuffle = "position startpos moves";
  for (int i = 0; i < 300; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  Applied a = apply(shuffle);
  EXPECT_EQ(a.count, 1200);
  EXPECT_EQ(a.fen, START_FEN);
  EXPECT_LE(position.history_count, MAX_GAME_MOVES);
  EXPECT_LE(position.halfmove_clock, position.history_count);
  EXPECT_EQ(position.key_history[position.history_count - 4], position.key);

  // A pawn move late in the game: the keys since it are all there, in order.
  std::string line = "position startpos moves";
  for (int i = 0; i < 200; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  line += " e2e4 g8f6 g1f3 f6g8 f3g1";
  a = apply(line);
  EXPECT_EQ(a.count, 805);
  EXPECT_EQ(position.halfmove_clock, 4);
  const uint64_t after_pawn_move = position.key_history[position.history_count - 4];
  apply("position startpos moves e2e4");
  EXPECT_EQ(after_pawn_move, position.key);
}

TEST(PositionCommand, GarbageLinesEndDefined) {
  std::string garbage = "position startpos moves ";
  for (int i = 0; garbage.size() < 8191; ++i) garbage += char('a' + (i * 7) % 26);
  Applied a = apply(garbage);
  EXPECT_EQ(a.count, 0);
  std::string long_fen = "position fen " + std::string(9000, '8');
  a = apply(long_fen);
  EXPECT_EQ(a.out, INVALID);
  std::string many_blanks = "position startpos moves" + std::string(POSITION_COMMAND_CHARS + 8, ' ') + "e2e4";
  a = apply(many_blanks);
  EXPECT_EQ(a.count, 0);  // the move lies beyond the longest command
  a = apply("position fen");
  EXPECT_EQ(a.out, INVALID);
}

TEST(PositionCommand, HtmlRowsHoldTheLastMoves) {
  static char rows[4][128];
  apply_position_command("position startpos moves e2e4 e7e5 g1f3", rows);
  EXPECT_STREQ(rows[2], "<font style=\"width:40px\">1.</font><font style=\"width:66px\">e4</font>e5");
  EXPECT_STREQ(rows[3], "<font style=\"width:40px\">2.</font><font style=\"width:66px\">kf3</font>");
  apply_position_command("position startpos moves e2e4 e7e5 d1h5 b8c6 h5f7", rows);
  EXPECT_NE(strstr(rows[3], "mxf7+"), nullptr) << rows[3];
}

}  // namespace

namespace {

// "play" appends the move to the stored command, which then rebuilds the same game.
TEST(PlayCommand, StoredCommandRebuildsTheGame) {
  struct Case {
    const char *command, *move;
    bool played;
    const char *command_after;
  } cases[] = {
      {"position startpos", "e2e4", true, "position startpos moves e2e4"},
      {"position startpos moves e2e4", "e7e5 junk", true, "position startpos moves e2e4 e7e5"},
      {"position startpos moves", "g1f3", true, "position startpos moves g1f3"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8n", true,
       "position fen 4k3/P7/8/8/8/8/8/4K3 w - - moves a7a8n"},
      {"position startpos", "0000", true, "position startpos moves 0000"},
      {"position startpos", "xyz", false, "position startpos"},
      {"position startpos", "e7e5", false, "position startpos"},
      {"position startpos", "", false, "position startpos"},
  };
  for (const Case &c : cases) {
    static char command[8192], rows[4][128];
    snprintf(command, sizeof command, "%s", c.command);
    apply_position_command(command, rows);
    const std::string before = current_fen();
    EXPECT_EQ(play_game_move(c.move, command, sizeof command), c.played) << c.command << " / " << c.move;
    EXPECT_STREQ(command, c.command_after);
    const std::string after = current_fen();
    const uint64_t key = position.key;
    if (!c.played) {
      EXPECT_EQ(after, before);
    }
    apply_position_command(command, rows);
    EXPECT_EQ(current_fen(), after) << c.command;
    EXPECT_EQ(position.key, key) << c.command;
  }
}

TEST(PlayCommand, FullCommandBufferRefusesTheMove) {
  static char command[38], rows[4][128];
  snprintf(command, sizeof command, "position startpos moves e2e4 e7e5");
  apply_position_command(command, rows);
  const std::string before = current_fen();
  EXPECT_FALSE(play_game_move("g1f3", command, sizeof command));
  EXPECT_EQ(current_fen(), before);
  EXPECT_STREQ(command, "position startpos moves e2e4 e7e5");
}

}  // namespace
