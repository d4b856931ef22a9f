// Every principal variation the engine prints, and its best and ponder moves, are legal move
// sequences: replayed here with the slow reference generator, not the engine's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "engine_session.h"
#include "game_model.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "position/move.h"
#include "search/hash_table.h"
#include "tools/reference_moves.h"

namespace {

// Empty when every move is legal in turn, else the first move that is not. The moves are
// coordinate texts, or texts that `legal_move` reads (0: no legal move of the side has it).
std::string first_illegal(const std::string& fen, const std::vector<std::string>& moves,
                          Move (*legal_move)(int side, const std::string& text) = reference_move) {
  if (!parse_fen(fen.c_str())) return "(fen)";
  int side = side_to_move;
  for (const std::string& text : moves) {
    Move m = legal_move(side, text);
    if (!m) return text;
    UndoRecord undo;
    if (side == WHITE) make_move<WHITE>(m, &undo);
    else make_move<BLACK>(m, &undo);
    side ^= 1;
  }
  return "";
}

std::vector<std::string> words_after(const std::string& line, const std::string& key) {
  std::vector<std::string> words;
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return words;
  std::istringstream in(line.substr(at + key.size() + 2));
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::vector<std::string> sample_positions(int count) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  for (int n = 0; std::getline(in, line) && (int)fens.size() < count; n++)
    if (!line.empty() && line[0] != '#' && n % 97 == 0) fens.push_back(line);
  return fens;
}

TEST(PvLegality, EveryPrintedLineReplays) {
  const int slow = std::string(ZELVO_RUN_PREFIX).empty() ? 1 : 8;
  EngineSession e;
  e.send("uci");
  ASSERT_FALSE(e.read_until("uciok", 10000 * slow).empty());
  e.send("setoption name MultiPV value 2");
  int lines_checked = 0;
  for (const std::string& fen : sample_positions(slow > 1 ? 4 : 12)) {
    e.send("position fen " + fen);
    e.send("go depth 3");
    auto lines = e.read_until("bestmove", 60000 * slow);
    ASSERT_FALSE(lines.empty()) << fen;
    for (const std::string& l : lines) {
      if (starts_with(l, "info") && l.find(" pv ") != std::string::npos) {
        EXPECT_EQ(first_illegal(fen, words_after(l, "pv")), "") << fen << "\n" << l;
        lines_checked++;
      }
    }
    std::vector<std::string> best = words_after(" " + lines.back(), "bestmove");
    if (best.size() == 3) best.erase(best.begin() + 1);  // "move ponder reply"
    EXPECT_EQ(first_illegal(fen, best), "") << fen << "\n" << lines.back();
  }
  EXPECT_GT(lines_checked, slow > 1 ? 8 : 24);
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool is_verdict_word(const std::string& w) { return w == "isbetter" || w == "isworse" || w == "ismuchbetter"; }

// The move sequences from the root that one "info sample" line shows (empty when the line
// is not understood). Root lines: "X issearching", "X isunclear", "X isbetter" and
// "isworse X REPLY" (REPLY missing when the table holds none). Lines of the searched tree:
// the line to a node (verdict words and "*" marks aside), "icp" with the score, then either
// the line expected after it or, before a re-search, "[ M isunclear ]" / "[ isbetter M ]" and
// the line expected after M, which replaces the node's last move.
std::vector<std::vector<std::string>> sample_sequences(const std::string& line) {
  std::vector<std::string> w = words_of(line.substr(std::string("info sample ").size()));
  if (w.size() == 2 && (w[1] == "issearching" || w[1] == "isunclear" || w[1] == "isbetter")) return {{w[0]}};
  const auto icp = std::find(w.begin(), w.end(), "icp");
  if (icp == w.end()) {
    if ((w.size() == 2 || w.size() == 3) && w[0] == "isworse") return {{w.begin() + 1, w.end()}};
    return {};
  }
  std::vector<std::string> path;
  for (auto it = w.begin(); it != icp; ++it) {
    if (is_verdict_word(*it)) continue;
    std::string m = *it;
    if (!m.empty() && m.back() == '*') m.pop_back();
    path.push_back(m);
  }
  size_t rest = (icp - w.begin()) + 2;  // after "icp" and its score or "--"
  if (rest > w.size()) return {};
  if (rest < w.size() && w[rest] == "++") rest++;
  if (rest == w.size() || w[rest] != "[") {
    std::vector<std::string> sequence = path;
    sequence.insert(sequence.end(), w.begin() + rest, w.end());
    return {sequence};
  }
  if (w.size() - rest < 4 || path.empty()) return {};
  const std::string moved = w[rest + 1] == "isbetter" ? w[rest + 2] : w[rest + 1];
  std::vector<std::string> research(path.begin(), path.end() - 1);
  research.push_back(moved);
  research.insert(research.end(), w.begin() + rest + 4, w.end());
  return {path, research};
}

// The kelm dialect's sample lines come at the deep iterations only; every line they show is
// legal from the root. Plain UCI never prints them, nor "*" marks in its lines.
TEST(PvLegality, SampleLinesOfTheKelmDialectReplay) {
  const int slow = std::string(ZELVO_RUN_PREFIX).empty() ? 1 : 8;
  // Pawn endings that reach the deep iterations within a fraction of a second.
  const char* const fens[] = {"8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1", "8/pp3k2/8/8/8/8/PP3K2/8 b - - 0 1"};
  for (bool kelm : {true, false}) {
    EngineSession e;
    if (kelm) {
      e.send("kelm");
      ASSERT_FALSE(e.read_until("kelmok", 10000 * slow).empty());
    }
    e.send("uci");
    ASSERT_FALSE(e.read_until("uciok", 10000 * slow).empty());
    for (const char* fen : fens) {
      e.send("ucinewgame");
      e.send(std::string("position fen ") + fen);
      e.send("go depth 10");
      const auto lines = e.read_until("bestmove", 60000 * slow);
      ASSERT_FALSE(lines.empty()) << fen;
      std::set<std::string> kinds;
      bool deep = false;
      for (const std::string& l : lines) {
        if (starts_with(l, "info depth 8")) deep = true;
        if (!kelm) {
          EXPECT_FALSE(starts_with(l, "info sample")) << l;
          if (starts_with(l, "info") && l.find(" pv ") != std::string::npos) {
            EXPECT_EQ(l.find('*'), std::string::npos) << l;
          }
          continue;
        }
        if (!starts_with(l, "info sample")) continue;
        EXPECT_TRUE(deep) << "sample line before the iteration at depth 8: " << l;
        const auto sequences = sample_sequences(l);
        EXPECT_FALSE(sequences.empty()) << l;
        for (const auto& s : sequences) EXPECT_EQ(first_illegal(fen, s), "") << fen << "\n" << l;
        const std::vector<std::string> w = words_of(l);
        kinds.insert(l.find(" icp ") != std::string::npos ? "icp" : w[2] == "isworse" ? "isworse" : w.back());
      }
      if (kelm) {
        for (const char* kind : {"issearching", "isworse", "icp"}) EXPECT_TRUE(kinds.count(kind)) << fen << " " << kind;
      }
    }
  }
}

// A hash entry that claims a move no piece can make: after each of White's moves the
// position's entry (an exact score, deep) names the same impossible reply for Black.
struct ForeignEntry {
  const char *fen, *reply, *kind;
};
const ForeignEntry FOREIGN_ENTRIES[] = {
    {START_FEN, "f8b4", "a bishop through the e7 pawn"},
    {START_FEN, "d8h4", "a queen through e7"},
    {START_FEN, "d8d1", "a queen over d7 and d2"},
    {START_FEN, "a8a5", "a rook through a7"},
    {START_FEN, "g8g6", "a knight along a file"},
    {START_FEN, "e8e6", "a king two squares"},
    {START_FEN, "e7e4", "a pawn three squares"},
    {START_FEN, "e7d6", "a pawn diagonally onto an empty square"},
    {"4k3/4p3/4P3/8/8/8/8/4K3 w - - 0 1", "e7e6", "a pawn push onto a pawn"},
    {"4k3/8/8/8/7p/8/1P6/4K3 w - - 0 1", "h4b3", "en passant from the far file (after b2b4)"},
};

// The position keys after each of White's moves, as the engine computes them.
std::vector<uint64_t> keys_after_white_moves(const char *fen) {
  std::vector<uint64_t> keys;
  GameModel game;
  if (!game.apply_position(std::string("position fen ") + fen)) return keys;
  for (const std::string &move : game.legal_moves()) {
    if (!parse_fen(fen)) return {};
    UndoRecord undo;
    make_move<WHITE>(reference_move(WHITE, move), &undo);
    keys.push_back(position.key);
  }
  return keys;
}

// No line, best move or ponder move follows the entry's move, and every line replays.
void expect_entry_move_unused(const ForeignEntry &f, const std::vector<std::string> &lines) {
  ASSERT_FALSE(lines.empty()) << f.kind;
  for (const std::string &l : lines) {
    if (!starts_with(l, "info") || l.find(" pv ") == std::string::npos) continue;
    const std::vector<std::string> pv = words_after(l, "pv");
    if (pv.size() > 1) {
      EXPECT_NE(pv[1], f.reply) << f.kind << "\n" << l;
    }
    EXPECT_EQ(first_illegal(f.fen, pv), "") << f.kind << "\n" << l;
  }
  std::vector<std::string> best = words_after(" " + lines.back(), "bestmove");
  ASSERT_FALSE(best.empty()) << f.kind;
  if (best.size() == 3) {
    EXPECT_NE(best[2], f.reply) << f.kind;
    best.erase(best.begin() + 1);  // "move ponder reply"
  }
  EXPECT_EQ(first_illegal(f.fen, best), "") << f.kind << "\n" << lines.back();
}

std::string go_line() { return EMULATED ? "go depth 4" : "go depth 7"; }

}  // namespace

// Entries that another position left behind reach a search through the shared table, a post
// from a controller or a loaded image. Posted here, one kind of impossible move at a time.
TEST(PvLegality, PostedEntriesOfImpossibleMovesAreNotFollowed) {
  EngineSession e;
  start_engine(e);
  for (const ForeignEntry &f : FOREIGN_ENTRIES) {
    e.send("ucinewgame");
    e.send(std::string("position fen ") + f.fen);
    const std::vector<uint64_t> keys = keys_after_white_moves(f.fen);
    ASSERT_FALSE(keys.empty()) << f.kind;
    for (uint64_t key : keys) {
      char post[128];
      snprintf(post, sizeof post, "posted 80 -900 %016" PRIx64 " %s", key, f.reply);
      e.send(post);
    }
    e.send(go_line());
    expect_entry_move_unused(f, e.read_until("bestmove", 60000 * SLOW));
  }
}

// The same entries written into a hash image, as a file from another engine or a damaged save
// could hold them, and read with Load Hash.
TEST(PvLegality, LoadedEntriesOfImpossibleMovesAreNotFollowed) {
  constexpr uint64_t IMAGE_MB = 2;
  std::vector<uint64_t> image(IMAGE_MB * 131072, 0);
  const uint64_t mask = image.size() - 8;
  for (const ForeignEntry &f : FOREIGN_ENTRIES) {
    const uint32_t reply = uint32_t(parse_move(f.reply, false) & SAME_MOVE_MASK);
    for (uint64_t key : keys_after_white_moves(f.fen)) {
      uint64_t *bucket = &image[key & mask];
      int slot = 3;
      while (slot > 0 && bucket[slot]) slot--;
      bucket[slot] = hash_store_word(key, reply, HASH_MAX_DEPTH, HASH_SCORE_BIAS - 900, HASH_LOWER | HASH_UPPER, false);
    }
  }
  char path[] = "/tmp/zelvo-foreign-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const size_t bytes = image.size() * sizeof image[0];
  ASSERT_EQ(write(fd, image.data(), bytes), ssize_t(bytes));
  close(fd);

  EngineSession e;
  start_engine(e);
  e.send(std::string("setoption name Hash File value ") + path);
  for (const ForeignEntry &f : FOREIGN_ENTRIES) {
    e.send("setoption name Load Hash");
    const std::vector<std::string> loaded = e.read_until("info string Load hash", 20000 * SLOW);
    ASSERT_FALSE(loaded.empty());
    ASSERT_NE(loaded.back().find("succeeded"), std::string::npos) << loaded.back();
    e.send(std::string("position fen ") + f.fen);
    e.send(go_line());
    expect_entry_move_unused(f, e.read_until("bestmove", 60000 * SLOW));
  }
  unlink(path);
}

namespace {

// The legal move of `Us` whose figurine text, as the HTML log writes it, is `text`; 0 when no
// move or more than one has it.
template <int Us> Move figurine_move_of(const std::string& text) {
  reference::MoveList list;
  reference::legal_moves<Us>(list, [](Move) {});
  Move found = 0;
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    make_move<Us>(list.moves[i], &undo);
    const bool check = reference::attacked_by(reference::find_king(1 - Us), Us);
    const bool same = text == figurine_move_text_checked(list.moves[i], position.state(), check, Us);
    unmake_move<Us>(list.moves[i], &undo);
    if (same && found) return 0;
    if (same) found = list.moves[i];
  }
  return found;
}
Move figurine_move(int side, const std::string& text) {
  return side == WHITE ? figurine_move_of<WHITE>(text) : figurine_move_of<BLACK>(text);
}

// The moves of one row of the page's search block, a line row or a sample row, from the root
// on: the depth, score and time cells, the tags, move numbers and marks left out, and of a
// sample row the score in brackets between the line to its node and the line after it.
std::vector<std::string> html_row_moves(const std::string& row) {
  static const std::regex cell("<font style=\"width:[0-9]+px\">[^<]*</font>");
  static const std::regex tag("<[^>]*>");
  static const std::regex number("^[0-9]+\\.>?");
  std::string text = std::regex_replace(std::regex_replace(row, cell, ""), tag, "");
  const size_t open = text.find("`(`");
  const size_t close = open == std::string::npos ? open : text.find("`)", open);
  if (close != std::string::npos) text = text.substr(0, open) + " " + text.substr(close + 2);
  std::replace(text.begin(), text.end(), '`', ' ');
  std::vector<std::string> moves;
  for (const std::string& word : words_of(text)) {
    const std::string move = std::regex_replace(word, number, "");
    if (!move.empty() && move != "?" && move != "!") moves.push_back(move);
  }
  return moves;
}

// The rows of the page's search block: its lines that open with a width cell.
std::vector<std::string> html_rows(const std::string& page) {
  std::vector<std::string> rows;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);)
    if (starts_with(line, "<font style=\"width:")) rows.push_back(line);
  return rows;
}

// The HTML page an engine wrote into `directory` (empty when there is none).
std::string html_page_in(const std::string& directory) {
  std::string page;
  DIR* listing = opendir(directory.c_str());
  if (!listing) return page;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!starts_with(name, "log.") || name.size() < 5 || name.substr(name.size() - 5) != ".html") continue;
    std::ifstream file(directory + "/" + name, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  closedir(listing);
  return page;
}

// An exact entry with an impossible move for the position after the root move, arriving while
// the PV search is in the middle of that node: as another process would store it on finishing
// the node, here a post followed by a write (which makes the deepest entry exact). It arrives
// at the start of an iteration in whose first window the node's first move does not fail high,
// so that the node goes on after taking it.
struct ArrivingEntry {
  const char *fen, *root_move, *reply, *kind;
  int iteration;
};
// After a2a3 the knight on e7 is pinned by the rook on e1, and the bishop on h6 covers f8.
constexpr const char PINNED_FEN[] = "r3k2r/pp1bnp1p/6pB/q1pp4/3P4/2P2N2/P1P2PPP/R2QR1K1 w kq - 0 1";
// f1b5 checks; Black has its castling rights and may block on c6 or d7.
constexpr const char CHECKED_FEN[] = "rnbqk2r/ppp2ppp/3p1n2/2b1p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 0 1";
const ArrivingEntry ARRIVING_ENTRIES[] = {
    {PINNED_FEN, "a2a3", "e7c6", "a pinned knight", 10},
    {PINNED_FEN, "a2a3", "e8f8", "the king into check", 10},
    {PINNED_FEN, "a2a3", "e8g8", "castling through an attacked square", 10},
    {CHECKED_FEN, "f1b5", "e8g8", "castling out of check", 10},
};

// The position after the root move (White's in every case) as the engine keys it, and its FEN.
std::pair<uint64_t, std::string> after_root_move(const ArrivingEntry& a) {
  const Move m = parse_fen(a.fen) ? reference_move(WHITE, a.root_move) : 0;
  if (!m) return {0, ""};
  UndoRecord undo;
  make_move<WHITE>(m, &undo);
  side_to_move = BLACK;  // the FEN writer's side to move, which making a move leaves alone
  char fen[128];
  board_to_fen(fen);
  return {position.key, fen};
}

// Starts the search of the root move and reads the engine's lines up to the start of the
// entry's iteration; false when it never came. The first third of a second runs at a hundredth
// of the speed, so that on any machine the iteration comes after the log's delay for sample rows.
bool search_to_iteration(EngineSession& e, const ArrivingEntry& a, int iteration, std::vector<std::string>& lines) {
  e.send("setoption name CPU Usage value 1");
  e.send(std::string("position fen ") + a.fen);
  e.send(std::string("go infinite searchmoves ") + a.root_move);
  lines = e.read_for(300);
  e.send("setoption name CPU Usage value 100");
  const std::string start = "info depth " + std::to_string(iteration);
  std::string line;
  while (e.read_line(line, 60000 * SLOW)) {
    lines.push_back(line);
    if (line == start) return true;
  }
  return false;
}

// A sample line of a move of the node after the root move: two moves lead to its score.
bool node_move_sample(const std::string& line) {
  if (!starts_with(line, "info sample ") || line.find(" [ ") != std::string::npos) return false;
  const std::vector<std::string> w = words_of(line.substr(std::string("info sample ").size()));
  const auto icp = std::find(w.begin(), w.end(), "icp");
  return icp != w.end() && std::count_if(w.begin(), icp, [](const std::string& x) { return !is_verdict_word(x); }) == 2;
}

// Once the engine has the entry (its readyok), reads up to the kelm dialect's sample line of the
// node's next searched move, right after which the node takes the entry; false when the window
// ended first.
bool read_to_node_move(EngineSession& e, std::vector<std::string>& lines) {
  bool stored = false;
  std::string line;
  while (e.read_line(line, 60000 * SLOW)) {
    lines.push_back(line);
    if (stored && node_move_sample(line)) return true;
    if (stored && starts_with(line, "info depth")) return false;
    stored = stored || line == "readyok";
  }
  return false;
}

// The moves the engine showed, on its lines and in its HTML page, all replay legal: no sample
// line, HTML row, line, best move or ponder move follows the entry's move.
void expect_no_impossible_move(const ArrivingEntry& a, std::vector<std::string> lines, const std::string& directory) {
  for (const std::string& l : lines) {
    if (!starts_with(l, "info sample")) continue;
    for (const auto& s : sample_sequences(l)) EXPECT_EQ(first_illegal(a.fen, s), "") << l;
  }
  // The dialect marks forced recaptures in the lines with "*".
  for (std::string& l : lines) l.erase(std::remove(l.begin(), l.end(), '*'), l.end());
  expect_entry_move_unused(ForeignEntry{a.fen, a.reply, a.kind}, lines);
  const std::string page = html_page_in(directory);
  const std::vector<std::string> rows = html_rows(page);
  EXPECT_FALSE(rows.empty()) << page;
  for (const std::string& row : rows) EXPECT_EQ(first_illegal(a.fen, html_row_moves(row), figurine_move), "") << row;
}

// Stores the case's entry: a post, then a write that makes the deepest entry exact.
void store_entry(EngineSession& e, const ArrivingEntry& a) {
  const auto [key, fen_after] = after_root_move(a);
  char post[160];
  std::snprintf(post, sizeof post, "posted 80 0 %016" PRIx64 " %s", key, a.reply);
  e.send(post);
  e.send("write 8100 " + fen_after);
}

// An engine of the kelm dialect with the HTML log on, started in a directory of its own.
struct LoggingEngine {
  std::string directory;
  LoggingEngine() {
    char pattern[] = "/tmp/zelvo-arriving-XXXXXX";
    if (mkdtemp(pattern)) directory = pattern;
  }
  ~LoggingEngine() {
    if (!directory.empty()) {
      EXPECT_EQ(std::system(("rm -rf " + directory).c_str()), 0);
    }
  }
  void start(EngineSession& e) {
    e.send("kelm");
    ASSERT_FALSE(e.read_until("kelmok", 10000 * SLOW).empty());
    start_engine(e);
    e.send("setoption name xLog value true");
  }
};

// Runs one case in an engine of its own: `search` starts the search, with the entry stored at
// its moment, and reads on; then the search is stopped, and every move the engine showed on its
// lines and in its HTML page is replayed.
void check_case(const ArrivingEntry& a,
                const std::function<void(EngineSession&, std::vector<std::string>&)>& search) {
  ASSERT_NE(after_root_move(a).first, 0u);
  LoggingEngine logging;
  ASSERT_FALSE(logging.directory.empty());
  std::vector<std::string> lines;
  {
    EngineSession e("cd " + logging.directory + " &&");
    logging.start(e);
    search(e, lines);
    if (::testing::Test::HasFatalFailure()) return;
    e.send("stop");
    const std::vector<std::string> rest = e.read_until("bestmove", 60000 * SLOW);
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(e.quit(), 0);
  }
  expect_no_impossible_move(a, lines, logging.directory);
}

}  // namespace

// The entry has a mate score, which the node takes without ending: it goes on searching with
// the entry's row as the HTML log's latest sample row, and the search is stopped right then, so
// that the page ends with that row. The entry must come within some tens of milliseconds of the
// engine's search after the iteration's line: a try in which this program was held up meanwhile
// (stopped, or kept waiting for a processor) may miss that and is made again. A miss without a
// hold-up means that the case no longer fits its iteration.
constexpr int ARRIVAL_TRIES = 5;
TEST(PvLegality, ExactEntriesArrivingDuringTheNodeAreNotFollowed) {
  for (const ArrivingEntry& a : ARRIVING_ENTRIES) {
    SCOPED_TRACE(a.kind);
    bool arrived = false, held_up = true;
    for (int tries = 0; !arrived && held_up && tries < ARRIVAL_TRIES; tries++) {
      check_case(a, [&](EngineSession& e, std::vector<std::string>& lines) {
        StallMeter stalls;
        ASSERT_TRUE(search_to_iteration(e, a, a.iteration, lines));
        store_entry(e, a);
        held_up = stalls.ms() > 0;
        e.send("isready");
        arrived = read_to_node_move(e, lines);
      });
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(arrived) << "the window ended before the node took the entry: the case needs another iteration";
  }
}

// The same entries stored before the search: the node finds the entry's move first, as its hash
// move, which its sample lines and rows lead with until another move is better, and which it
// takes as its move with the entry's score once the window leaves mate scores out. The search
// runs into the iteration whose first window shows sample lines and rows of the node (and which
// the entry's mate score makes long), and is stopped half a second later.
constexpr int STORED_ENTRY_ITERATION = 9;
TEST(PvLegality, ExactEntriesStoredBeforeTheSearchAreNotFollowed) {
  for (const ArrivingEntry& a : ARRIVING_ENTRIES) {
    SCOPED_TRACE(a.kind);
    check_case(a, [&](EngineSession& e, std::vector<std::string>& lines) {
      store_entry(e, a);
      ASSERT_TRUE(search_to_iteration(e, a, STORED_ENTRY_ITERATION, lines));
      const std::vector<std::string> more = e.read_for(500);
      lines.insert(lines.end(), more.begin(), more.end());
    });
  }
}
