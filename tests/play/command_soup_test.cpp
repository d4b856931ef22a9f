// A command soup: a seeded generator writes a few thousand lines (valid commands, truncated and
// garbage ones, refused FENs, stray stops and ponderhits, option values and go numbers out of
// range, searches of a few milliseconds, auto-play, lines longer than the engine's buffer,
// carriage returns and control characters, floods of settings that wait for a running search)
// into the engine, started in a directory whose start file the seed picks (none, a plain file,
// or a FIFO, a directory, a device). Every "isready" must be answered, every best move must
// be legal in the game the engine was last given (worked out apart from the engine), no line
// the engine writes may hold a control character, and the engine must end with status 0 when
// its input ends; under the sanitizers any report ends it with another status. The seed is
// printed; ZELVO_SOUP_SEED=<n> ZELVO_SOUP_LINES=<count> replays one.
//
// Lines that only an idle engine carries out ("position", "play", "go", "ucinewgame") are sent
// once the best move of a running search has come, or while a ponder search waits for its
// "stop" (when the engine ignores them), so that the game the engine holds is known exactly.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "engine_session.h"
#include "game_model.h"

namespace {

// Dispatcher keywords, matched as case-insensitive prefixes: garbage must begin with none.
const char* const KEYWORDS[] = {"quit", "stop", "ponderhit", "ucinewgame", "wuxa", "kelm", "tovi",
                                "probe ", "write ", "uci", "isready", "slave mode", "position", "play",
                                "deny", "posted", "take", "tt", "go", "setoption name"};

bool begins_with_keyword(const std::string& line) {
  for (const char* k : KEYWORDS)
    if (strncasecmp(line.c_str(), k, strlen(k)) == 0) return true;
  return false;
}


// What the engine carries out of a line longer than that: a position command up to its last
// whole move, nothing of anything else.
std::string part_taken_of_long_line(const std::string& line) {
  if (line.size() <= LONGEST_INPUT_LINE) return line;
  if (strncasecmp(line.c_str(), "position", 8) != 0) return "";
  const size_t end = line[LONGEST_INPUT_LINE] == ' ' ? LONGEST_INPUT_LINE : line.rfind(' ', LONGEST_INPUT_LINE);
  return end == std::string::npos ? "" : line.substr(0, end);
}

// The lines the engine reads from a text that ends in a line end: a line feed, a carriage
// return and the pair CR LF each end one.
std::vector<std::string> engine_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

// The directory the engine starts in, and what lies there under the start file's name. None
// but the plain file may hold up start-up (a FIFO would, opened like a file).
class StartDirectory {
 public:
  explicit StartDirectory(uint32_t seed) {
    static const char* const KINDS[] = {
        "",  // no start file
        "echo randomize=5 > zelvo.config", "mkfifo zelvo.config", "mkfifo fifo && ln -s fifo zelvo.config",
        "mkdir zelvo.config", "ln -s /dev/zero zelvo.config", "ln -s nowhere zelvo.config"};
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelvo-soup-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    kind_ = KINDS[seed % (sizeof KINDS / sizeof KINDS[0])];
    if (*kind_ && std::system(("cd " + path_ + " && " + kind_).c_str()) != 0) ADD_FAILURE() << kind_;
  }
  ~StartDirectory() {
    if (!path_.empty() && std::system(("rm -rf " + path_).c_str()) != 0) ADD_FAILURE() << "rm " << path_;
  }
  StartDirectory(const StartDirectory&) = delete;
  StartDirectory& operator=(const StartDirectory&) = delete;

  std::string shell_setup() const { return path_.empty() ? "" : "cd " + path_ + " &&"; }
  std::string what() const { return *kind_ ? kind_ : "no start file"; }

 private:
  std::string path_;
  const char* kind_ = "";
};

std::vector<std::string> read_fens() {
  std::vector<std::string> fens;
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  return fens;
}

class Soup {
 public:
  explicit Soup(uint32_t seed) : rng_(seed), fens_(read_fens()), start_(seed), e_(start_.shell_setup()) {
    std::cout << "started in a directory with " << start_.what() << std::endl;
  }

  // Drives the engine with `count` lines; failures are reported through the test macros.
  void run(int count) {
    ASSERT_TRUE(e_.running());
    ASSERT_FALSE(fens_.empty());
    e_.send("setoption name Hash value 8");
    for (sent_ = 0; sent_ < count && !broken_;) {
      next_line();
      drain(0);
      if (chance(10)) std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 5)));
    }
    if (broken_) return;
    await_best_move();
    send("isready");
    const auto start = Clock::now();
    while (readyok_ < isready_ && ms_since(start) < 60000 * SLOW) drain(100);
    EXPECT_EQ(readyok_, isready_) << "isready lines left unanswered" << recent();
    EXPECT_EQ(e_.close_input(60000 * SLOW), 0) << "exit status at the end of input" << recent();
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> fens_;
  StartDirectory start_;
  EngineSession e_;
  GameModel game_;
  struct Owed {
    GameModel game;  // the game the search started from
    bool auto_play;  // "goe": a summary line, and the engine plays the move on
  };
  std::deque<Owed> owed_;  // each search whose answer has not come yet
  bool pondering_ = false;      // a ponder or infinite search waits for "stop" or "ponderhit"
  bool unbounded_ = false;      // the running search ends only when stopped
  int isready_ = 0, readyok_ = 0, sent_ = 0;
  bool broken_ = false;

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }
  template <typename T> const T& one_of(const std::vector<T>& items) { return items[pick(0, (int)items.size() - 1)]; }

  // The last lines both ways, shown with a failure.
  std::deque<std::string> recent_;
  void remember(const std::string& line) {
    recent_.push_back(line.size() > 200 ? line.substr(0, 200) + "..." : line);
    if (recent_.size() > 40) recent_.pop_front();
  }
  std::string recent() const {
    std::string text = "\nlast lines (> sent, < received):";
    for (const std::string& l : recent_) text += "\n  " + l;
    return text;
  }

  // Sends a text as one line or several (the carriage returns in it end lines too).
  void send(std::string text) {
    // Some writers end their lines with CR LF.
    if (chance(3)) text += "\r";
    remember("> " + text);
    e_.send(text);
    sent_++;
    for (const std::string& line : engine_lines(text + "\n"))
      if (line.size() <= LONGEST_INPUT_LINE && strncasecmp(line.c_str(), "isready", 7) == 0) isready_++;
  }

  void take_output_line(const std::string& line) {
    if (line == "readyok") readyok_++;
    // Nothing from the input may end or forge a line of the engine's.
    EXPECT_FALSE(has_control_character(line)) << line << recent();
    // No line may carry a negative depth, but a probe's reply: it shows the entry's depth as the
    // info lines show a search's, so that the shallow entries of the quiescence search read -2
    // or -3.
    if (!starts_with(line, "info probe ")) {
      EXPECT_EQ(line.find("depth -"), std::string::npos) << line << recent();
    }
    static const std::regex summary(
        "^([a-h][1-8][a-h][1-8][nbrq]?|0000) \\d+ .*|^no legal move: (checkmate|stalemate)$");
    std::smatch auto_played;
    const bool is_summary = std::regex_match(line, auto_played, summary);
    if (!starts_with(line, "bestmove") && !is_summary) return;
    remember("< " + line);
    if (owed_.empty() || owed_.front().auto_play != is_summary) {
      ADD_FAILURE() << "an answer nobody asked for: " << line << recent();
      return;
    }
    std::string move = is_summary ? auto_played[1].str() : line.size() > 9 ? line.substr(9, line.find(' ', 9) - 9) : "";
    if (is_summary && move.empty()) move = "0000";  // auto-play had no legal move
    const GameModel& game = owed_.front().game;
    EXPECT_TRUE(best_move_fits(game, move)) << line << " in " << game.command() << recent();
    // Auto-play goes on from the position after its move.
    if (is_summary && move != "0000") play_on_game(move);
    owed_.pop_front();
  }

  void drain(int timeout_ms) {
    std::string line;
    while (e_.read_line(line, timeout_ms > 0 ? timeout_ms : 1)) {
      take_output_line(line);
      timeout_ms = 0;
    }
  }

  // Ends whatever search runs and reads up to its best move.
  void await_best_move() {
    if (owed_.empty()) return;
    if (pondering_ || unbounded_) send("stop");
    pondering_ = unbounded_ = false;
    const auto start = Clock::now();
    while (!owed_.empty() && ms_since(start) < 60000 * SLOW) drain(100);
    if (!owed_.empty()) {
      ADD_FAILURE() << "no answer for " << owed_.front().game.command() << recent();
      broken_ = true;
    }
  }

  // A line that only an idle engine takes: wait for a finite search to end first; while a
  // ponder search waits the engine ignores it (false).
  bool engine_takes_gated_line() {
    if (pondering_) return false;
    await_best_move();
    return true;
  }

  void next_line() {
    const int rare = pick(1, 100);
    if (rare <= 1) return long_line();
    if (rare <= 3) return carriage_return_line();
    if (rare <= 4) return deferred_flood();
    const int roll = pick(1, 100);
    if (roll <= 14) position_line();
    else if (roll <= 19) refused_position_line();
    else if (roll <= 31) go_line(true);
    else if (roll <= 35) go_line(false);
    else if (roll <= 49) send("isready");
    else if (roll <= 54) stop_line();
    else if (roll <= 58) ponderhit_line();
    else if (roll <= 70) send(setoption_line());
    else if (roll <= 79) send(garbage_line());
    else if (roll <= 81) gated_send("ucinewgame");
    else if (roll <= 84) play_line();
    else if (roll <= 87) controller_line();
    else if (roll <= 88) send("uci");
    else send(one_of<std::string>({"debug on", "debug off", "register later", "", " ", "\t", "isready now"}));
  }

  void gated_send(const std::string& line) {
    engine_takes_gated_line();
    send(line);
  }

  // ---- positions ----

  // The engine keeps the position command it carried out (without trailing blanks) and adds
  // the moves that "play" and auto-play make; a move that would not fit in its buffer is not
  // played. Only a long line comes near that size.
  size_t stored_command_size_ = 0;

  void set_game(const std::string& line) {
    std::string kept = line;
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    if (game_.apply_position(kept)) stored_command_size_ = kept.size();
  }

  void play_on_game(const std::string& move) {
    if (!game_.moves.empty() && stored_command_size_ + 1 + move.size() > LONGEST_INPUT_LINE) return;
    if (game_.play(move)) stored_command_size_ += 1 + move.size();
  }

  std::string random_moves(GameModel game, int plies) {
    std::string text;
    for (int i = 0; i < plies; i++) {
      const std::vector<std::string> legal = game.legal_moves();
      if (legal.empty()) break;
      const std::string m = one_of(legal);
      game.play(m);
      text += " " + m;
    }
    return text;
  }

  // Four characters of squares, mostly no legal move; never one square twice ("a1a1" is the
  // null move's other spelling).
  std::string random_squares_move() {
    static const char files[] = "abcdefgh";
    const int from = pick(0, 63), to = (from + pick(1, 63)) % 64;
    return {files[from % 8], char('1' + from / 8), files[to % 8], char('1' + to / 8)};
  }

  void position_line() {
    // First the engine's state: a line built from the game must see the moves auto-play added.
    const bool taken = engine_takes_gated_line();
    std::string line;
    const int kind = pick(1, 10);
    if (kind <= 4) {
      line = "position startpos moves" + random_moves(GameModel(), pick(0, 30));
    } else if (kind <= 7) {
      line = "position fen " + one_of(fens_);
      GameModel start;
      if (start.apply_position(line) && chance(60)) line += " moves" + random_moves(start, pick(1, 8));
    } else if (kind <= 9) {
      // The game goes on, as a GUI sends it.
      line = game_.command() + (game_.moves.empty() ? " moves" : "") + random_moves(game_, pick(1, 4));
    } else {
      line = "position startpos moves" + random_moves(GameModel(), pick(0, 6)) + " " + random_squares_move() +
             random_moves(GameModel(), 2);
    }
    if (chance(5)) line = line.substr(0, pick(8, (int)line.size()));  // cut anywhere
    if (chance(3)) line = "POSITION" + line.substr(8);
    if (taken) set_game(line);
    send(line);
  }

  void refused_position_line() {
    std::string fen = one_of(fens_);
    switch (pick(1, 7)) {
      case 1: fen = fen.substr(0, pick(0, (int)fen.size() - 1)); break;
      case 2: fen[pick(0, (int)fen.size() - 1)] = one_of<char>({'x', 'Z', '9', '/', '!'}); break;
      case 3: fen = "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1"; break;
      case 4: fen = "4k3/8/8/8/8/8/8/K3K3 w - - 0 1"; break;
      case 5: fen = "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"; break;
      case 6: fen = "4k3/8/8/8/8/8/8/4K2q b - - 0 1"; break;  // the side not to move in check
      default: fen = one_of<std::string>({"x", "", "8/8/8/8/8/8/8/8 w - -", "k7/8/8/8/8/8/8/7K w - - 0 1 extra"});
    }
    std::string line = "position fen " + fen;
    if (chance(50)) line += " moves e2e4 e7e5";
    if (engine_takes_gated_line()) set_game(line);
    send(line);
  }

  void play_line() {
    const bool taken = engine_takes_gated_line();
    std::string move;
    const std::vector<std::string> legal = game_.legal_moves();
    if (!legal.empty() && chance(60)) move = one_of(legal);
    else move = random_squares_move();
    if (taken) play_on_game(move);
    send("play " + move);
  }

  // ---- searches ----

  void go_line(bool bounded) {
    const bool taken = engine_takes_gated_line();
    std::string line;
    if (bounded) {
      switch (pick(1, 8)) {
        case 1: line = "go depth " + one_of<std::string>({"1", "2", "3", "2,5", "1.5", "0", "-3"}); break;
        case 2: line = "go movetime " + std::to_string(pick(-100, 40)); break;
        case 3: line = "go nodes " + std::to_string(pick(-5, 6000)); break;
        case 4:
          line = "go wtime " + std::to_string(pick(-1000, 3000)) + " btime " + std::to_string(pick(-1000, 3000));
          if (chance(50)) line += " winc " + std::to_string(pick(0, 100)) + " binc " + std::to_string(pick(0, 100));
          if (chance(30)) line += " movestogo " + std::to_string(pick(1, 40));
          break;
        case 5: line = "go depth 2 searchmoves" + search_moves(); break;
        case 6: line = "go movetime 20 depth 99 nodes 4000"; break;
        case 7:
          line = one_of<std::string>({"go depth 3 minscore -2147483648", "go depth 2 minscore 2147483647",
                                      "go wtime 2147483647 btime 2147483647 winc 2147483647 binc 2147483647 movetime 20",
                                      "go wtime -2147483648 btime -2147483648", "go wtime 1000 btime 1000 movestogo -1",
                                      "go wtime 1000 btime 1000 movestogo 0", "go wtime 1000 btime 1000 movestogo 2147483647",
                                      "go nodes 99999999999999999999 depth 2", "go movetime 2147483647 depth 1",
                                      "go depth 2 iternodes -5", "go depth 99999999999 movetime 15"});
          break;
        default: line = one_of<std::string>({"goe depth 1", "goe depth 2", "goe depth 1,5", "goe movetime 10"});
      }
    } else {
      line = one_of<std::string>({"go", "go infinite", "go ponder", "go ponder depth 2", "go infinite depth 1",
                                  "go depth", "go searchmoves" + search_moves(), "go mate 3", "GO INFINITE",
                                  "go ponder wtime 500 btime 500", "gob", "go depth 60"});
    }
    const bool ponders = line.find(" infinite") != std::string::npos || line.find(" ponder") != std::string::npos;
    send(line);
    if (!taken) return;
    owed_.push_back({game_, starts_with(line, "goe")});
    pondering_ = ponders;
    unbounded_ = !bounded && !ponders;
    // An infinite search stopped at once, before its first iteration ends.
    if (ponders && chance(20)) stop_line();
  }

  // Some legal moves, or moves that are not legal (a bishop promotion is none to the engine,
  // whose generators never make one), which the search leaves out: with none left it searches
  // every move.
  std::string search_moves() {
    const std::vector<std::string> legal = game_.legal_moves();
    std::string text;
    for (int i = 0, n = pick(1, 3); i < n; i++)
      text += " " + (legal.empty() || chance(20) ? random_squares_move() : one_of(legal));
    return text;
  }

  void stop_line() {
    send(one_of<std::string>({"stop", "STOP", "Stop", "stop now"}));
    pondering_ = unbounded_ = false;
  }

  void ponderhit_line() {
    send("ponderhit");
    // A ponder search ends at once; a running search of its own limits ends by them.
    pondering_ = unbounded_ = false;
  }

  // ---- lines longer than the engine's buffer, carriage returns, control characters ----

  // A line the engine cannot take whole, its tail often a command, which must never run.
  void long_line() {
    const std::string tail = one_of<std::string>({"quit", "isready", "go infinite", "stop", "ucinewgame", "uci",
                                                  "position startpos moves e2e4", "setoption name Hash value 1"});
    // The filler takes the whole buffer, one character less or one more: the tail starts where
    // the part that fits ends, or next to it.
    const size_t fits = LONGEST_INPUT_LINE + pick(-1, 1);
    switch (pick(1, 5)) {
      case 1: send(std::string(fits, one_of<char>({'x', '/', ' ', '1'})) + tail); break;
      case 2: send("setoption name NalimovPath value " + std::string(fits - 33, '/') + tail); break;
      // Exactly as long as the buffer or one shorter, it is answered; longer, it is not.
      case 3: send("isready" + std::string(fits - 7, ' ') + (chance(50) ? tail : "")); break;
      case 4: send("go depth 1" + std::string(fits - 10, ' ') + tail); break;
      default: long_position_line(tail);
    }
  }

  // A game whose part that fits ends somewhere among its moves (blanks pad the list).
  void long_position_line(const std::string& tail) {
    const bool taken = engine_takes_gated_line();
    const std::string head = "position startpos moves";
    const std::string moves = random_moves(GameModel(), pick(4, 12));
    std::string line = head + std::string(LONGEST_INPUT_LINE - head.size() - pick(0, (int)moves.size()), ' ') + moves;
    if (chance(50)) line += " " + tail;
    if (taken) set_game(part_taken_of_long_line(line));
    send(line);
  }

  // Lines joined by carriage returns, and values with control characters that replies echo.
  void carriage_return_line() {
    std::string value = "/nonexistent/";
    for (int i = 0, n = pick(1, 12); i < n; i++) {
      int c = pick(0, 40);
      if (c == '\n' || c == '\r') c = 'x';  // a line end in the value would make its rest a line
      value += c > 32 ? char('a' + c % 26) : c == 32 ? '\x7f' : char(c);
    }
    const std::string first = one_of<std::string>(
        {"setoption name Hash File value " + value, "setoption name Hash File value x", "isready", "debug on",
         "setoption name MultiPV value 1", garbage_line()});
    const std::string second =
        one_of<std::string>({"isready", "bestmove a1a1", "info string forged", "readyok", "", garbage_line()});
    send(first + "\r" + second + (chance(50) ? "\r" : ""));
  }

  // Settings that must wait for the end of a running search, many at once: each is carried
  // out after it or refused, and the engine keeps its footing whatever it does with them.
  void deferred_flood() {
    if (!pondering_ && !unbounded_) {
      engine_takes_gated_line();
      send("go infinite");
      owed_.push_back({game_, false});
      pondering_ = true;
    }
    for (int i = 0, n = pick(3, 14); i < n; i++) {
      send(one_of<std::string>(
          {"setoption name Hash value " + std::to_string(1 << pick(0, 4)),
           "setoption name Max CPUs value " + std::to_string(pick(1, 3)), "setoption name Clear Hash",
           "setoption name NalimovPath value " +
               one_of<std::string>({"", "<empty>", "/nonexistent/tb", "/nonexistent/a;/nonexistent/b"}),
           "setoption name NalimovCache value " + std::to_string(pick(1, 4)),
           "setoption name Use Large Pages value " + one_of<std::string>({"true", "false"}),
           "setoption name Load Hash", "setoption name kelm_randomizer_mode value false"}));
    }
    if (chance(50)) stop_line();
  }

  // ---- options, the controller's commands, garbage ----

  std::string setoption_line() {
    const int n = pick(1, 16);
    switch (n) {
      case 1: return "setoption name Hash value " + one_of<std::string>({"-5", "0", "1", "2", "3", "8", "16", "abc", ""});
      case 2: return "setoption name Clear Hash";
      case 3: return "setoption name MultiPV value " + std::to_string(pick(1, 4));
      case 4: return "setoption name MultiPV_cp value " + std::to_string(pick(0, 20000));
      case 5: return "setoption name Ponder value " + one_of<std::string>({"true", "false", "maybe"});
      case 6:
        return "setoption name " +
               one_of<std::string>({"Preserve Analysis", "Display Upperbounds", "Always Score Main Move"}) +
               " value " + one_of<std::string>({"true", "false"});
      case 7: return "setoption name TC Normal Move Time value " + std::to_string(pick(1, 200));
      case 8: return "setoption name TC Max Move Time value " + std::to_string(pick(1, 200));
      case 9: return "setoption name NalimovUsage value " + one_of<std::string>({"Never", "Rarely", "Normally"});
      case 10: return "setoption name CPU Usage value " + std::to_string(pick(50, 100));
      case 11: return "setoption name kelm_randomizer_mode value " + one_of<std::string>({"true", "false"});
      case 12: return "setoption name White Knight cp value " + std::to_string(pick(-1000, 1000));
      case 13: return "setoption name TC Buffer value " + std::to_string(pick(0, 120));
      case 15:
        return "setoption name " +
               one_of<std::string>({"White Pawn cp", "Black Queen cp", "White King Bishop cp", "Black Rook cp",
                                    "Rook Endgame Scaling", "TC Buffer", "TC Normal Move Time", "TC Max Move Time",
                                    "MultiPV", "MultiPV_cp", "UCI_Elo"}) +
               " value " + one_of<std::string>({"3000000", "-3000000", "100000000", "-100", "-1000", "0",
                                                "2147483647", "-2147483648", "99999999999"});
      case 16:
        // Back to the defaults the other searches expect.
        return one_of<std::string>({"setoption name White Pawn cp value 0", "setoption name Black Queen cp value 0",
                                    "setoption name White King Bishop cp value 0", "setoption name Black Rook cp value 0",
                                    "setoption name Rook Endgame Scaling value 100", "setoption name TC Buffer value 3",
                                    "setoption name TC Normal Move Time value 80",
                                    "setoption name TC Max Move Time value 100", "setoption name MultiPV value 1"});
      default:
        return one_of<std::string>({"setoption name", "setoption name Hash", "setoption name Hash value",
                                    "setoption name Nothing value 3", "setoption name MultiPV value x"});
    }
  }

  void controller_line() {
    switch (pick(1, 4)) {
      case 1: send("probe " + (chance(70) ? one_of(fens_) : std::string("8/8/8 w"))); break;
      case 2: send("write " + std::to_string(pick(-9000, 9000)) + " " + one_of(fens_)); break;
      case 3: send("take " + (owed_.empty() ? random_squares_move() : one_of<std::string>({"e2e4", random_squares_move()}))); break;
      default: send("deny " + random_squares_move());
    }
  }

  std::string garbage_line() {
    static const std::vector<std::string> truncated = {
        "posi", "positio", "isread", "setopt", "setoption", "setoption nam", "ponderh", "sto", "ucinew",
        "un", "pong", "quix", "isreadx"};
    std::string line;
    const int kind = pick(1, 10);
    if (kind <= 4) {
      line = one_of(truncated);
    } else if (kind <= 9) {
      const int length = pick(1, 60);
      for (int i = 0; i < length; i++) line += char(pick(32, 126));
    } else {
      line = std::string(pick(8000, 9000), char(pick(0, 1) ? '#' : '1'));  // longer than one 8 KB read
    }
    // Nothing here may be a command: "quix" would quit, "isreadx" would be answered.
    if (begins_with_keyword(line)) line = "#" + line;
    return line;
  }
};

uint32_t soup_seed() {
  if (const char* given = std::getenv("ZELVO_SOUP_SEED")) return (uint32_t)std::strtoul(given, nullptr, 10);
  return std::random_device{}();
}

void run_soup(uint32_t seed, int lines) {
  if (const char* given = std::getenv("ZELVO_SOUP_LINES")) lines = std::atoi(given);
  std::cout << "command soup seed " << seed << ", " << lines << " lines (replay with ZELVO_SOUP_SEED=" << seed
            << " ZELVO_SOUP_LINES=" << lines << "), ";
  SCOPED_TRACE("command soup seed " + std::to_string(seed));
  Soup soup(seed);
  soup.run(lines);
}

TEST(CommandSoup, EngineKeepsItsFooting) { run_soup(soup_seed(), EMULATED ? 600 : 3000); }

TEST(LongCommandSoup, ManySeeds) {
  const uint32_t first = soup_seed();
  for (uint32_t i = 0; i < 40; i++) run_soup(first + i, 4000);
}

}  // namespace
