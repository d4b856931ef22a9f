// Careless and hostile lines through standard input: refused or stray commands change nothing,
// move lists stop at the first move that is not legal, long games are followed whole, a line
// longer than the buffer is one line, carriage returns end lines, nothing echoed carries a
// control character, start-up never waits on its start file, and search moves that are not
// legal are left out. After each case the engine must hold the expected game exactly: a search
// of it prints what a fresh engine prints for that game, and every best move is legal there.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "engine_session.h"
#include "game_model.h"

namespace {

// Sends the lines; "#wait N" pauses N ms, "#bestmove" waits for the next best move. Returns
// every line the engine printed, up to the answer of a closing "isready".
std::vector<std::string> run_lines(EngineSession& e, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (starts_with(line, "#wait ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.substr(6)) * SLOW));
    } else if (line == "#bestmove") {
      auto got = e.read_until("bestmove", 60000 * SLOW);
      EXPECT_FALSE(got.empty()) << "no best move";
      out.insert(out.end(), got.begin(), got.end());
    } else {
      e.send(line);
    }
  }
  e.send("isready");
  auto rest = e.read_until("readyok", 60000 * SLOW);
  EXPECT_FALSE(rest.empty()) << "isready unanswered";
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<std::string> best_moves(const std::vector<std::string>& lines) {
  std::vector<std::string> moves;
  for (const std::string& l : lines)
    if (starts_with(l, "bestmove ")) moves.push_back(l.substr(9, l.find(' ', 9) - 9));
  return moves;
}

// The lines of a search up to its best move, without the times.
std::vector<std::string> search_lines(EngineSession& e, const std::string& go) {
  e.send(go);
  std::vector<std::string> out;
  const std::regex varying(" (time|nps|hashfull) \\d+");
  for (const std::string& l : e.read_until("bestmove", 60000 * SLOW))
    if (!starts_with(l, "info time ")) out.push_back(std::regex_replace(l, varying, ""));
  return out;
}

// A depth-3 search from a cleared table: its lines without the times.
std::vector<std::string> probe_search(EngineSession& e) {
  e.send("ucinewgame");
  return search_lines(e, "go depth 3");
}

std::vector<std::string> fresh_probe(const std::string& command) {
  EngineSession e;
  start_engine(e);
  e.send(command);
  return probe_search(e);
}

// Every expected game has more than one legal move: with a single one the engine's search
// gets a short time limit, and its output would depend on the machine's speed.
struct HostileCase {
  const char* what;
  std::vector<std::string> setup;  // lines before the case, their output not looked at
  std::vector<std::string> lines;
  const char* held;                // the game the engine must hold afterwards
  int best_move_count;             // best moves the lines must print (all legal in `held`)
};

void check_case(const HostileCase& c) {
  SCOPED_TRACE(c.what);
  GameModel held;
  ASSERT_TRUE(held.apply_position(c.held));
  EngineSession e;
  start_engine(e);
  if (!c.setup.empty()) run_lines(e, c.setup);
  const std::vector<std::string> out = run_lines(e, c.lines);
  const std::vector<std::string> moves = best_moves(out);
  EXPECT_EQ((int)moves.size(), c.best_move_count);
  for (const std::string& m : moves) EXPECT_TRUE(best_move_fits(held, m)) << "bestmove " << m;
  const std::vector<std::string> probe = probe_search(e);
  ASSERT_FALSE(probe.empty());
  EXPECT_TRUE(best_move_fits(held, best_moves(probe).at(0))) << probe.back();
  EXPECT_EQ(probe, fresh_probe(held.command()));
  EXPECT_EQ(e.close_input(30000 * SLOW), 0);
}

std::string knight_shuffle(int plies) {
  static const char* const cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string line = "position startpos moves";
  for (int i = 0; i < plies; i++) line += std::string(" ") + cycle[i % 4];
  return line;
}

TEST(HostileInput, RefusedAndStrayCommandsChangeNothing) {
  const HostileCase cases[] = {
      {"refused FEN, then a search left by its time",
       {"position startpos moves e2e4"},
       {"position fen x", "go movetime 200", "#bestmove", "position fen x moves e7e5", "go depth 5", "#bestmove"},
       "position startpos moves e2e4",
       2},
      {"refused castling letters, then an infinite search and stop",
       {"position startpos moves e2e4"},
       {"position fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "go infinite", "#wait 500", "stop", "#bestmove",
        "go depth 5", "#bestmove"},
       "position startpos moves e2e4",
       2},
      {"FEN without its last fields and no playable move, then a search left by its time",
       {},
       {"position fen 8/1p3k2/2b3p1/p1p1Bp2/2P1pP1P/4K3/P3B3/6R1 b -  moves e2e4", "go movetime 200", "#bestmove"},
       "position fen 8/1p3k2/2b3p1/p1p1Bp2/2P1pP1P/4K3/P3B3/6R1 b - - 0 1",
       1},
      {"stray stop and ponderhit after the game moved on",
       {"position startpos", "go depth 1", "#bestmove"},
       {"position startpos moves g1f3 g8f6", "stop", "ponderhit"},
       "position startpos moves g1f3 g8f6",
       0},
      {"Clear Hash during an infinite search that ends before stop",
       {"position startpos"},
       {"go infinite depth 3", "setoption name Clear Hash", "#wait 2000", "stop", "#bestmove"},
       "position startpos",
       1},
  };
  for (const HostileCase& c : cases) check_case(c);
}

TEST(HostileInput, GamesAreFollowedWhole) {
  const HostileCase cases[] = {
      {"769 plies, Black to move", {}, {knight_shuffle(769), "go depth 3", "#bestmove"}, "", 1},
      {"1200 plies, White to move", {}, {knight_shuffle(1200), "go depth 3", "#bestmove"}, "", 1},
      // Longer than one 8192-byte read: the line is still one position command.
      {"1642 plies, White to move", {}, {knight_shuffle(1642), "go depth 3", "#bestmove"}, "", 1},
      {"20000 plies, White to move", {}, {knight_shuffle(20000), "go depth 3", "#bestmove"}, "", 1},
  };
  for (HostileCase c : cases) {
    const std::string command = c.lines.front();
    c.held = command.c_str();
    check_case(c);
  }
}

TEST(HostileInput, CastlingRightsTheBoardCannotSupportAreDropped) {
  const HostileCase cases[] = {
      {"bare kings with every right",
       {},
       {"position fen 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "go depth 3", "#bestmove"},
       "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
       1},
      {"rooks gone from the queen side",
       {},
       {"position fen 4k2r/8/8/8/8/8/8/4K2R b KQkq - 0 1", "go depth 3", "#bestmove"},
       "position fen 4k2r/8/8/8/8/8/8/4K2R b Kk - 0 1",
       1},
      {"kings off their squares",
       {},
       {"position fen r2k3r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "go depth 3", "#bestmove"},
       "position fen r2k3r/8/8/8/8/8/8/R4K1R w - - 0 1",
       1},
  };
  for (const HostileCase& c : cases) check_case(c);
}

TEST(HostileInput, MoveListsStopAtTheFirstIllegalMove) {
  const HostileCase cases[] = {
      {"knight moving like a rook", {}, {"position startpos moves b1b8", "go depth 3", "#bestmove"}, "position startpos", 1},
      {"pawn three squares", {}, {"position startpos moves e2e5", "go depth 3", "#bestmove"}, "position startpos", 1},
      {"queen through pawns",
       {},
       {"position startpos moves e2e4 e7e5 d1d7", "go depth 3", "#bestmove"},
       "position startpos moves e2e4 e7e5",
       1},
      {"bishop through a pawn", {}, {"position startpos moves f1b5", "go depth 3", "#bestmove"}, "position startpos", 1},
      {"later moves are not played",
       {},
       {"position startpos moves e2e4 b8b6 g1f3", "go depth 3", "#bestmove"},
       "position startpos moves e2e4",
       1},
      {"king into check",
       {},
       {"position fen 4k3/8/8/8/8/8/3R4/4K3 b - - 0 1 moves e8d7", "go depth 3", "#bestmove"},
       "position fen 4k3/8/8/8/8/8/3R4/4K3 b - - 0 1",
       1},
      {"pinned knight",
       {},
       {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", "go depth 3", "#bestmove"},
       "position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1",
       1},
      {"castling out of check",
       {},
       {"position fen k3r3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "go depth 3", "#bestmove"},
       "position fen k3r3/8/8/8/8/8/8/4K2R w K - 0 1",
       1},
      {"castling through check",
       {},
       {"position fen k4r2/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "go depth 3", "#bestmove"},
       "position fen k4r2/8/8/8/8/8/8/4K2R w K - 0 1",
       1},
      {"castling into check",
       {},
       {"position fen 4k1r1/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "go depth 3", "#bestmove"},
       "position fen 4k1r1/8/8/8/8/8/8/4K2R w K - 0 1",
       1},
      {"passing while in check",
       {},
       {"position fen 4r2k/8/8/8/8/8/8/4K3 w - - 0 1 moves 0000", "go depth 3", "#bestmove"},
       "position fen 4r2k/8/8/8/8/8/8/4K3 w - - 0 1",
       1},
      {"play of an illegal move",
       {},
       {"position startpos moves e2e4", "play e7e4", "play e1e2", "go depth 3", "#bestmove"},
       "position startpos moves e2e4",
       1},
  };
  for (const HostileCase& c : cases) check_case(c);
}

// ---- lines longer than the input buffer ----

const std::string LINE_IGNORED = "info string Input line longer than " + std::to_string(LONGEST_INPUT_LINE) +
                                 " characters ignored.";
const std::string LINE_CUT = "info string Input line longer than " + std::to_string(LONGEST_INPUT_LINE) +
                             " characters cut after its last whole move.";

// A game of exactly `length` characters: the kings walk to and fro (whole rounds, so White is to
// move with a pawn on a7 that can promote), blanks after "moves" make up the length.
std::string king_walk(size_t length) {
  const std::string start = "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves";
  static const char* const round = " e1d1 e8d8 d1e1 d8e8";
  const size_t rounds = (length - start.size()) / 20;
  std::string line = start + std::string(length - start.size() - 20 * rounds, ' ');
  for (size_t i = 0; i < rounds; i++) line += round;
  return line;
}

TEST(HostileInput, OverLongLinesAreOneLine) {
  struct Case {
    const char* what;
    std::string line;
    std::string reply;  // the line the engine answers with, empty for none
    std::string held;   // the game the engine must hold afterwards
  };
  const std::string tail_game = king_walk(LONGEST_INPUT_LINE - 1);
  const Case cases[] = {
      {"an option value whose tail reads quit",
       "setoption name NalimovPath value " + std::string(LONGEST_INPUT_LINE - 33, '/') + "quit", LINE_IGNORED,
       "position startpos"},
      {"x's whose tail reads go infinite", std::string(LONGEST_INPUT_LINE, 'x') + "go infinite", LINE_IGNORED,
       "position startpos"},
      {"a search whose tail reads isready", "go depth 1" + std::string(LONGEST_INPUT_LINE - 10, ' ') + "isready",
       LINE_IGNORED, "position startpos"},
      {"a game whose tail reads go infinite", tail_game + " go infinite", LINE_CUT, tail_game},
      {"a game cut inside a promotion", king_walk(LONGEST_INPUT_LINE - 5) + " a7a8n e8d7", LINE_CUT,
       king_walk(LONGEST_INPUT_LINE - 5)},
      {"a game cut right after a whole move", king_walk(LONGEST_INPUT_LINE) + " a7a8n e8d7", LINE_CUT,
       king_walk(LONGEST_INPUT_LINE)},
      {"a game exactly as long as the buffer", king_walk(LONGEST_INPUT_LINE), "", king_walk(LONGEST_INPUT_LINE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSession e;
    start_engine(e);
    std::vector<std::string> expected;
    if (!c.reply.empty()) expected.push_back(c.reply);
    expected.push_back("readyok");
    EXPECT_EQ(run_lines(e, {c.line}), expected);
    // A search the line started, or a game other than the one held, shows here.
    EXPECT_EQ(probe_search(e), fresh_probe(c.held));
    EXPECT_EQ(e.close_input(30000 * SLOW), 0);
  }
}

// ---- carriage returns and control characters ----

TEST(HostileInput, CarriageReturnsEndLinesAndNoControlCharacterIsEchoed) {
  const char* const fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // each sent with a line feed after it
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"a carriage return inside an echoed value",
       {"setoption name Hash File value x\rbestmove a1a1"},
       {"info string Hash file set to x"}},
      {"carriage return and line feed", {"setoption name Hash File value y\r", "tovi\r"},
       {"info string Hash file set to y", "toviok"}},
      {"lone carriage returns", {"tovi\rsetoption name Hash File value z\r\r"},
       {"toviok", "info string Hash file set to z"}},
      {"control characters in an echoed value",
       {"setoption name Hash File value a\x0b" "b\x0c" "c\x1b[2Kd\x7f" "e\tf\x01"},
       {"info string Hash file set to a?b?c?[2Kd?e?f?"}},
      {"a tab in an echoed position",
       {std::string("write 77 ") + fen, std::string("probe ") + fen + "\t"},
       {std::string("info probe position ") + fen + "? move a1a1 depth 28 ex 77"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSession e;
    start_engine(e);
    std::vector<std::string> expected = c.replies;
    expected.push_back("readyok");
    const std::vector<std::string> out = run_lines(e, c.lines);
    EXPECT_EQ(out, expected);
    for (const std::string& line : out) EXPECT_FALSE(has_control_character(line)) << line;
    EXPECT_EQ(e.close_input(30000 * SLOW), 0);
  }
}

// The text log keeps what came in as text, one input line to a log line, without the control
// characters that would let a viewer take part of it for a line of its own.
TEST(HostileInput, TheTextLogForgesNoLines) {
  char pattern[] = "/tmp/zelvo-log-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  {
    EngineSession e("cd " + directory + " &&");
    start_engine(e);
    e.send("setoption name Log value true");
    e.send("setoption name Hash File value a\x0b" "b\rbestmove a1a1");
    ASSERT_TRUE(e.sync(10000 * SLOW));
    EXPECT_EQ(e.close_input(30000 * SLOW), 0);
  }
  std::string log;
  DIR* listing = opendir(directory.c_str());
  ASSERT_NE(listing, nullptr);
  while (dirent* entry = readdir(listing)) {
    if (!starts_with(entry->d_name, "uci.")) continue;
    std::ifstream file(directory + "/" + entry->d_name, std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  closedir(listing);
  EXPECT_NE(log.find("-->> setoption name Hash File value a?b\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-->> bestmove a1a1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("          Hash file set to a?b\n"), std::string::npos) << log;
  for (char c : log) EXPECT_TRUE(c == '\n' || !has_control_character(std::string(1, c))) << int(c);
  ASSERT_EQ(std::system(("rm -rf " + directory).c_str()), 0);
}

// ---- the start file ----

// Start-up must never wait for a start file that is not a plain file: a FIFO with no writer
// would block its opening for ever.
TEST(HostileInput, StartFilesThatAreNotRegularFilesAreSkipped) {
  struct Case {
    const char* what;
    const char* make;  // shell commands run in an empty directory
  };
  const Case cases[] = {
      {"a FIFO", "mkfifo zelvo.config"},
      {"a link to a FIFO", "mkfifo fifo && ln -s fifo zelvo.config"},
      {"a directory", "mkdir zelvo.config"},
      {"a link to a character device", "ln -s /dev/zero zelvo.config"},
      {"a link to nothing", "ln -s nowhere zelvo.config"},
      {"a plain file", "echo randomize=5 > zelvo.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/zelvo-start-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    ASSERT_EQ(std::system(("cd " + directory + " && " + c.make).c_str()), 0);
    {
      EngineSession e("cd " + directory + " &&");
      ASSERT_TRUE(e.running());
      e.send("uci");
      EXPECT_FALSE(e.read_until("uciok", 10000 * SLOW).empty());
      EXPECT_TRUE(e.sync(10000 * SLOW));
      e.send("go depth 2");
      EXPECT_FALSE(e.read_until("bestmove", 30000 * SLOW).empty());
      EXPECT_EQ(e.close_input(10000 * SLOW), 0);
    }
    ASSERT_EQ(std::system(("rm -rf " + directory).c_str()), 0);
  }
}

// ---- search moves ----

// "go ... searchmoves" searches the legal moves it names; when it names none, every move.
TEST(HostileInput, SearchMovesThatAreNotLegalAreLeftOut) {
  struct Case {
    const char* what;
    const char* position;
    const char* go;
    const char* same_as;  // a go line that must give the same search
  };
  const Case cases[] = {
      {"a pawn three squares", "position startpos", "go depth 3 searchmoves e2e5", "go depth 3"},
      {"a move of the other side", "position startpos", "go depth 3 searchmoves e7e5 g8f6", "go depth 3"},
      {"castling without the right", "position fen r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1",
       "go depth 3 searchmoves e1g1 e1c1", "go depth 3"},
      {"castling through check", "position fen k4r2/8/8/8/8/8/8/4K2R w K - 0 1", "go depth 3 searchmoves e1g1",
       "go depth 3"},
      // Two legal ones: a single root move would get a short time limit, and a search whose
      // output depends on the machine's speed.
      {"legal moves among them", "position startpos", "go depth 3 searchmoves e2e5 g1f3 e7e5 d2d4",
       "go depth 3 searchmoves g1f3 d2d4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> searches[2];
    for (int i = 0; i < 2; i++) {
      EngineSession e;
      start_engine(e);
      e.send(c.position);
      searches[i] = search_lines(e, i == 0 ? c.go : c.same_as);
      EXPECT_EQ(e.close_input(30000 * SLOW), 0);
    }
    ASSERT_FALSE(searches[0].empty());
    EXPECT_NE(searches[0].back(), "bestmove 0000");
    EXPECT_EQ(searches[0], searches[1]);
  }
}

}  // namespace
