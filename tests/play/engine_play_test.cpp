// The engine over a pipe: searches to a depth, a node count, a move time or a clock; infinite and
// ponder searches with "stop" and "ponderhit"; commands during a search; mates and the end of
// the game.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine_session.h"

namespace {



std::vector<std::string> search(EngineSession& e, const std::string& position, const std::string& go,
                                int timeout_ms = SEARCH_HANG_MS) {
  e.send(position);
  e.send(go);
  return e.read_until("bestmove", timeout_ms * SLOW);
}

std::string best_move(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  std::istringstream in(lines.back());
  std::string word, move;
  in >> word >> move;
  return move;
}

// The lines the engine prints before its answer to an "isready": all it owes for the lines sent
// before, however slowly the machine runs it.
std::vector<std::string> lines_up_to_ready(EngineSession& e) {
  e.send("isready");
  return e.read_until("readyok", 10000 * SLOW);
}

long final_nodes(const std::vector<std::string>& lines) {
  const std::string line = last_score_line(lines);
  return line.empty() ? -1 : std::stol(info_field(line, "nodes"));
}

struct EpdMate {
  std::string fen, bm, id;
  int moves;  // mate in N; 0 for a side without a legal move
  bool mated;  // no legal move, in check
};

std::vector<EpdMate> read_mates() {
  std::vector<EpdMate> mates;
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/mates.epd");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    EpdMate m;
    const size_t bm = line.find(" bm ");
    m.fen = line.substr(0, bm);
    std::istringstream rest(line.substr(bm + 4));
    rest >> m.bm;
    if (!m.bm.empty() && m.bm.back() == ';') m.bm.pop_back();
    const size_t dm = line.find("dm ");
    m.moves = dm == std::string::npos ? 0 : std::stoi(line.substr(dm + 3));
    m.mated = line.find("\"checkmated\"") != std::string::npos;
    const size_t id = line.find("id \"");
    m.id = line.substr(id + 4, line.find('"', id + 4) - id - 4);
    mates.push_back(m);
  }
  return mates;
}

// The destination square a SAN move names (the last square in it).
std::string san_destination(const std::string& san) {
  std::string found;
  for (size_t i = 0; i + 1 < san.size(); i++)
    if (san[i] >= 'a' && san[i] <= 'h' && san[i + 1] >= '1' && san[i + 1] <= '8') found = san.substr(i, 2);
  return found;
}

// A mate in N takes 2N - 1 plies; the zero-window searches prune defences near the leaves, so a
// search only that deep may still take a longer mate for the shortest. Two more plies per move
// of the mate settle it.
void check_mate(EngineSession& e, const EpdMate& m) {
  auto lines = search(e, "position fen " + m.fen, "go depth " + std::to_string(2 * m.moves + 2));
  ASSERT_FALSE(lines.empty()) << m.id << ": no best move";
  const std::string move = best_move(lines);
  EXPECT_EQ(move.substr(2, 2), san_destination(m.bm)) << m.id << " played " << move << ", mate is " << m.bm;
  EXPECT_EQ(info_field(last_score_line(lines), "score"), "mate " + std::to_string(m.moves)) << m.id;
}

// A side already mated is mated in 0 moves, a stalemated side scores a draw; the line has no
// move to show, so it carries no "pv" word either.
TEST(EnginePlay, NoLegalMoveGivesTheNullMove) {
  EngineSession e;
  start_engine(e);
  int checked = 0;
  for (const EpdMate& m : read_mates()) {
    if (m.bm != "none") continue;
    auto lines = search(e, "position fen " + m.fen, "go depth 4");
    EXPECT_EQ(best_move(lines), "0000") << m.id;
    const std::string line = last_score_line(lines);
    EXPECT_EQ(info_field(line, "score"), m.mated ? "mate 0" : "cp 0") << m.id << ": " << line;
    EXPECT_EQ(line.find(" pv"), std::string::npos) << m.id << ": " << line;
    checked++;
  }
  EXPECT_EQ(checked, 4);
}

TEST(EnginePlay, FindsAMateOfEachLength) {
  EngineSession e;
  start_engine(e);
  std::set<int> lengths;
  const int longest = EMULATED ? 2 : 3;
  for (const EpdMate& m : read_mates()) {
    if (m.bm == "none" || m.moves > longest || lengths.count(m.moves)) continue;
    lengths.insert(m.moves);
    check_mate(e, m);
  }
  EXPECT_EQ((int)lengths.size(), longest);
}

TEST(EnginePlay, ReplyThatPruningSkipsStillCounts) {
  // After f3xe4 Black's only move g5-g4 loses its exchange; were it pruned away, Black would
  // look mated at once and f3xe4 would outscore the real mate Bb2.
  EngineSession e;
  start_engine(e);
  auto lines = search(e, "position fen 7k/3R4/6R1/6p1/4p3/B4P1P/P5P1/7K w - - 3 44", "go depth 3");
  EXPECT_EQ(best_move(lines), "a3b2");
  EXPECT_EQ(info_field(last_score_line(lines), "score"), "mate 1");
}

TEST(LongEnginePlay, FindsEveryMateUpToThree) {
  EngineSession e;
  start_engine(e);
  for (const EpdMate& m : read_mates())
    if (m.bm != "none" && m.moves <= 3) check_mate(e, m);
}

TEST(EnginePlay, DepthOneReportsOneDepthLineAndSummaries) {
  EngineSession e;
  start_engine(e);
  auto lines = search(e, "position startpos", "go depth 1");
  ASSERT_FALSE(lines.empty());
  int depth_lines = 0, summaries = 0, scores = 0;
  const std::regex summary("^info depth 1 time \\d+ nodes \\d+ nps \\d+$");
  for (const std::string& l : lines) {
    if (l == "info depth 1") depth_lines++;
    if (std::regex_match(l, summary)) summaries++;
    if (starts_with(l, "info depth 1 score ")) scores++;
  }
  EXPECT_EQ(depth_lines, 1);
  EXPECT_GE(summaries, 1);  // one per aspiration window
  EXPECT_GE(scores, 1);
  EXPECT_EQ(best_move(lines).size(), 4u);
}

TEST(EnginePlay, NodeLimitStopsCloseToIt) {
  EngineSession e;
  start_engine(e);
  auto lines = search(e, "position startpos", "go nodes 30000");
  ASSERT_FALSE(lines.empty());
  const long nodes = final_nodes(lines);
  // The limit is checked every 4096 White moves (about 585 counted nodes) and 2000 below the request.
  EXPECT_GT(nodes, 28000);
  EXPECT_LE(nodes, 30000);
}

TEST(EnginePlay, MoveTimeIsKept) {
  EngineSession e;
  start_engine(e);
  e.send("position startpos");
  StallMeter stalls;
  const auto t = Clock::now();
  e.send("go movetime 500");
  auto lines = e.read_until("bestmove", 5000 * SLOW);
  const long took = ms_since(t);
  ASSERT_FALSE(lines.empty());
  EXPECT_GE(took, 400);
  EXPECT_LE(took - stalls.ms(), 1500 * SLOW);
}

TEST(EnginePlay, ClockBudgets) {
  EngineSession e;
  start_engine(e);
  // The engine's hard limit and about 175 ms more: it reads its clock once a batch of nodes, and
  // a busy machine may keep it waiting for a processor before it prints. Half the hard limit ends
  // a search too, but not while a new move that failed high is re-searched: how often a search is
  // in such a re-search at that moment depends on the machine's speed, and only the limit holds.
  struct Case {
    const char* go;
    long at_most_ms;
  } cases[] = {
      // First go: target 160 ms, hard limit 1125 ms.
      {"go wtime 10000 btime 10000", 1300},
      // Target 232 ms, hard limit 1575 ms.
      {"go wtime 3000 btime 3000 winc 100 binc 100", 1750},
      // Target 1432 ms, hard limit 9958 ms.
      {"go wtime 60000 btime 60000 movestogo 40", 10150},
      // A clock below the hard buffer: 5 ms and a depth cap.
      {"go wtime 200 btime 200", 400},
  };
  for (const Case& c : cases) {
    e.send("position startpos");
    StallMeter stalls;
    const auto t = Clock::now();
    e.send(c.go);
    auto lines = e.read_until("bestmove", 20000 * SLOW);
    EXPECT_FALSE(lines.empty()) << c.go;
    EXPECT_LE(ms_since(t) - stalls.ms(), c.at_most_ms * SLOW) << c.go;
  }
}

TEST(EnginePlay, InfiniteSearchWaitsForStop) {
  EngineSession e;
  start_engine(e);
  e.send("position startpos");
  e.send("go infinite");
  for (const std::string& l : e.read_for(400)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  // "isready" is answered from inside the search at once.
  {
    StallMeter stalls;
    const auto ready = Clock::now();
    e.send("isready");
    EXPECT_FALSE(e.read_until("readyok", 10000 * SLOW).empty());
    EXPECT_LE(ms_since(ready) - stalls.ms(), 300 * SLOW);
  }
  // Position and go during the search are ignored.
  e.send("position startpos moves e2e4");
  e.send("go depth 1");
  StallMeter stalls;
  const auto stop = Clock::now();
  e.send("stop");
  auto lines = e.read_until("bestmove", 10000 * SLOW);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(ms_since(stop) - stalls.ms(), 500 * SLOW);
  const std::string move = best_move(lines);
  EXPECT_TRUE(move[1] == '1' || move[1] == '2') << "a White move from the start position: " << move;
  // Exactly one best move per go.
  lines = lines_up_to_ready(e);
  EXPECT_FALSE(lines.empty());
  for (const std::string& l : lines) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
}

TEST(EnginePlay, PonderSearchEndsWithPonderhitOrStop) {
  EngineSession e;
  start_engine(e);
  e.send("position startpos moves e2e4");
  e.send("go ponder wtime 4000 btime 4000");
  for (const std::string& l : e.read_for(300)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  e.send("ponderhit");
  EXPECT_FALSE(e.read_until("bestmove", 10000 * SLOW).empty());

  e.send("position startpos moves e2e4 e7e5");
  e.send("go ponder wtime 4000 btime 4000");
  for (const std::string& l : e.read_for(300)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  e.send("stop");
  EXPECT_FALSE(e.read_until("bestmove", 10000 * SLOW).empty());
}

TEST(EnginePlay, FinishedPonderSearchOwesItsMoveUntilStop) {
  EngineSession e;
  start_engine(e);
  // A depth-limited infinite search ends by itself but prints its move only on "stop".
  e.send("position startpos");
  e.send("go infinite depth 2");
  for (const std::string& l : e.read_for(1000 * SLOW)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  e.send("stop");
  EXPECT_FALSE(e.read_until("bestmove", 10000 * SLOW).empty());
  e.send("stop");
  const std::vector<std::string> lines = lines_up_to_ready(e);
  EXPECT_FALSE(lines.empty());
  for (const std::string& l : lines) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
}

TEST(EnginePlay, IdleStopPrintsNothing) {
  EngineSession e;
  start_engine(e);
  e.send("stop");
  e.send("ponderhit");
  e.send("isready");
  auto lines = e.read_until("readyok", 10000 * SLOW);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.size(), 1u) << lines.front();
  // Also after a game end: the null move is owed once, never again.
  search(e, "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 2");
  e.send("stop");
  e.send("isready");
  lines = e.read_until("readyok", 10000 * SLOW);
  EXPECT_EQ(lines.size(), 1u);
}

// In auto-play the engine plays its move itself and prints only its summary line.
std::string auto_play_line(EngineSession& e, const std::string& go) {
  e.send(go);
  std::string line;
  while (e.read_line(line, 60000 * SLOW))
    if (!starts_with(line, "info")) return line;
  return "";
}

TEST(EnginePlay, AutoPlayPlaysTheGameOn) {
  EngineSession e;
  start_engine(e);
  e.send("position startpos");
  const std::regex summary("^([a-h][1-8])([a-h][1-8]) \\d+ (\\d+) -?\\d+ 62$");
  std::smatch white, black;
  const std::string first = auto_play_line(e, "goe depth 2");
  ASSERT_TRUE(std::regex_match(first, white, summary)) << first;
  EXPECT_EQ(white[3], "2");
  EXPECT_TRUE(white[1].str()[1] <= '2') << "White moves first: " << first;
  const std::string second = auto_play_line(e, "goe depth 2,5");
  ASSERT_TRUE(std::regex_match(second, black, std::regex("^([a-h][1-8])([a-h][1-8]) \\d+ 2\\.5 -?\\d+ 62$")))
      << second;
  EXPECT_TRUE(black[1].str()[1] >= '7') << "then Black: " << second;
  // Nothing else reaches the GUI: no best-move line, no info lines.
  e.send("isready");
  auto rest = e.read_until("readyok", 10000 * SLOW);
  EXPECT_EQ(rest.size(), 1u);
}

// A side without a legal move has nothing to play: auto-play says so and leaves the game as it
// was, mated or stalemated.
TEST(EnginePlay, AutoPlayWithoutALegalMovePlaysNothing) {
  EngineSession e;
  start_engine(e);
  const struct {
    const char* fen;
    const char* said;
  } cases[] = {{"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "no legal move: checkmate"},
               {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "no legal move: stalemate"},
               {"8/8/8/8/8/5k2/6q1/7K w - - 0 1", "no legal move: checkmate"}};
  for (const auto& c : cases) {
    e.send(std::string("position fen ") + c.fen);
    EXPECT_EQ(auto_play_line(e, "goe depth 3"), c.said) << c.fen;
    EXPECT_EQ(best_move(search(e, "", "go depth 2")), "0000") << c.fen << ": the game moved on";
  }
}

// The test searches' lines: whether Max CPUs was announced, and the three best moves.
std::vector<std::string> test_search_moves(EngineSession& e, bool& announced) {
  e.send("tt 1");
  std::vector<std::string> moves;
  announced = false;
  std::string line;
  while (moves.size() < 3 && e.read_line(line, 60000 * SLOW)) {
    if (line == "info string Max CPUs set to 1") announced = true;
    if (starts_with(line, "bestmove")) moves.push_back(line.substr(9, 4));
  }
  return moves;
}

TEST(EnginePlay, BuiltInTestSearches) {
  EngineSession e;
  start_engine(e);
  bool announced = false;
  std::vector<std::string> moves = test_search_moves(e, announced);
  EXPECT_TRUE(announced);
  ASSERT_EQ(moves.size(), 3u);
  // The game position first (the start position), then the two fixed positions.
  EXPECT_TRUE(moves[0][1] <= '2') << moves[0];
  // The game position is now the last test position, Black to move.
  auto lines = search(e, "", "go depth 1");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(best_move(lines)[1] >= '4') << lines.back();
  EXPECT_TRUE(e.sync());
}

// Auto-play ends with its own search: the test searches after it print their best moves and
// play none of them into the game.
TEST(EnginePlay, BuiltInTestSearchesAfterAutoPlay) {
  EngineSession e;
  start_engine(e);
  e.send("position startpos");
  const std::string played = auto_play_line(e, "goe depth 1");
  ASSERT_FALSE(played.empty());
  bool announced = false;
  std::vector<std::string> moves = test_search_moves(e, announced);
  EXPECT_TRUE(announced);
  ASSERT_EQ(moves.size(), 3u);
  // The game position after White's auto-played move: Black's reply.
  EXPECT_TRUE(moves[0][1] >= '7') << moves[0];
  // The third test position stands unchanged, Black to move.
  auto lines = search(e, "", "go depth 1");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(best_move(lines)[1] >= '4') << lines.back();
}

std::vector<std::string> stripped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  const std::regex varying(" (time|nps) \\d+");
  for (const std::string& l : lines)
    if (!starts_with(l, "info time ")) out.push_back(std::regex_replace(l, varying, ""));
  return out;
}

void check_repeatable(int depth) {
  std::vector<std::string> runs[2];
  for (auto& run : runs) {
    EngineSession e;
    start_engine(e);
    e.send("ucinewgame");
    run = stripped(search(e, "position startpos", "go depth " + std::to_string(depth), 1800000));
    ASSERT_FALSE(run.empty());
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(EnginePlay, SameSearchTwiceSameOutput) { check_repeatable(EMULATED ? 3 : 5); }
TEST(LongEnginePlay, SameDepthEightSearchTwiceSameOutput) { check_repeatable(8); }

// "slave 0" asks for no line: the number of lines stays in MultiPV's range, one, and later
// searches show their line as ever.
TEST(EnginePlay, SlaveZeroKeepsOneLine) {
  EngineSession e;
  start_engine(e);
  for (const char* go : {"go slave 0 depth 3", "go depth 3"}) {
    auto lines = search(e, "position startpos", go);
    ASSERT_FALSE(lines.empty()) << go;
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << go;
    EXPECT_FALSE(last_score_line(lines).empty()) << go;
    for (const std::string& line : lines) EXPECT_EQ(line.find(" multipv "), std::string::npos) << go << ": " << line;
  }
}

TEST(EnginePlay, MultiPvAtItsLargestStaysInsideTheRootMoves) {
  // 256 lines asked, 20 root moves: every root move is a line, and no record past them is read.
  EngineSession e;
  start_engine(e);
  e.send("setoption name MultiPV value 256");
  auto lines = search(e, "position startpos", "go depth 2");
  ASSERT_FALSE(lines.empty());
  bool twentieth = false;
  for (const std::string& l : lines) {
    if (starts_with(l, "info multipv 20 ")) twentieth = true;
    EXPECT_FALSE(starts_with(l, "info multipv 21 ")) << l;
  }
  EXPECT_TRUE(twentieth);
  EXPECT_EQ(best_move(lines).size(), 4u);
}

TEST(EnginePlay, MultiPvRanksThreeLinesPerDepth) {
  EngineSession e;
  start_engine(e);
  e.send("setoption name MultiPV value 3");
  auto lines = search(e, "position startpos", "go depth 4");
  ASSERT_FALSE(lines.empty());
  // After each "info depth N" the last set of three lines printed belongs to depth N: ranked
  // 1, 2, 3 with different first moves and falling scores.
  std::vector<std::pair<int, std::map<int, std::string>>> sets;  // depth and its last trio
  std::map<int, std::string> trio;
  int depth = 0;
  for (const std::string& l : lines) {
    if (std::regex_match(l, std::regex("^info depth \\d+$"))) {
      depth = std::stoi(info_field(l, "depth"));
      sets.push_back({depth, {}});
      trio.clear();
    } else if (starts_with(l, "info multipv ") && !sets.empty()) {
      trio[std::stoi(info_field(l, "multipv"))] = l;
      if (l.find("info multipv 3 ") == 0) sets.back().second = trio;
    }
  }
  ASSERT_EQ(sets.size(), 4u);
  for (auto& [d, ranked] : sets) {
    ASSERT_EQ(ranked.size(), 3u) << "depth " << d;
    std::set<std::string> first_moves;
    int previous = 100000;
    for (auto& [rank, line] : ranked) {
      EXPECT_EQ(std::stoi(info_field(line, "depth")), d) << line;
      std::istringstream score(info_field(line, "score"));
      std::string kind;
      int value;
      score >> kind >> value;
      EXPECT_EQ(kind, "cp");
      EXPECT_LE(value, previous) << line;
      previous = value;
      first_moves.insert(line.substr(line.find(" pv ") + 4, 4));
    }
    EXPECT_EQ(first_moves.size(), 3u) << "depth " << d;
  }
}

}  // namespace
