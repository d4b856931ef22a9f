// Careless and hostile numbers through standard input: option values far outside the ranges the
// option lines announce, go lines with extreme numbers, the CPU throttle against a short move
// time, searches stopped at once, stray stops after auto-play and a hash the system cannot give.
// In every case the engine answers each "isready", prints no line with a depth below 1, and ends
// with exit status 0 (the sanitizer build ends at the first overflow).
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine_session.h"

namespace {


struct Output {
  std::vector<std::string> lines;
  // Per awaited answer: milliseconds since its go line was sent, less the time this program was
  // held up meanwhile (see StallMeter).
  std::vector<long> bestmove_ms;
  // Per awaited answer: how long the engine was kept waiting for a processor meanwhile.
  std::vector<long> engine_waited_ms;
};

// Sends the lines; "#wait N" pauses N ms, "#bestmove" waits for the next best move and
// "#summary" for the next line that is not an info line (auto-play prints its summary instead).
// Returns every line printed up to the answer of a closing "isready".
Output run_lines(EngineSession& e, const std::vector<std::string>& lines) {
  Output out;
  StallMeter stalls;
  Clock::time_point go_sent = Clock::now();
  long stalled_before_go = 0, engine_waited_before_go = 0;
  for (const std::string& line : lines) {
    if (starts_with(line, "#wait ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.substr(6))));
    } else if (line == "#bestmove" || line == "#summary") {
      std::string got;
      bool answered = false;
      const auto waiting = Clock::now();
      while (!answered && ms_since(waiting) < 30000 * SLOW && e.read_line(got, 30000 * SLOW)) {
        out.lines.push_back(got);
        answered = line == "#bestmove" ? starts_with(got, "bestmove") : !starts_with(got, "info");
      }
      EXPECT_TRUE(answered) << "no answer to the go line";
      out.bestmove_ms.push_back(ms_since(go_sent) - (stalls.ms() - stalled_before_go));
      out.engine_waited_ms.push_back(ready_wait_ms(e.pid()) - engine_waited_before_go);
    } else {
      if (starts_with(line, "go")) {
        go_sent = Clock::now();
        stalled_before_go = stalls.ms();
        engine_waited_before_go = ready_wait_ms(e.pid());
      }
      e.send(line);
    }
  }
  e.send("isready");
  auto rest = e.read_until("readyok", 60000 * SLOW);
  EXPECT_FALSE(rest.empty()) << "isready unanswered";
  out.lines.insert(out.lines.end(), rest.begin(), rest.end());
  return out;
}

bool has_line(const Output& out, const std::string& wanted) {
  for (const std::string& l : out.lines)
    if (l == wanted) return true;
  return false;
}

// The score of the last info line with one, in centipawns (mate scores read as beyond 10000,
// no score at all as far below every score).
int last_score(const Output& out) {
  const std::string score = info_field(last_score_line(out.lines), "score");
  if (score.empty()) return -1000000;
  const int value = std::stoi(score.substr(score.find(' ') + 1));
  return starts_with(score, "mate") ? (value > 0 ? 10000 + value : -10000 + value) : value;
}

int count_prefixed(const Output& out, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : out.lines) n += starts_with(l, prefix);
  return n;
}

struct SettingsCase {
  const char* what;
  std::vector<std::string> lines;
  std::function<void(const Output&)> check;
  bool memory_limit = false;  // the engine runs where no 4096 MB allocation can succeed
};

// A shell set-up under which a 4096 MB hash cannot be had: the hash is shared memory of that
// size, and a file-size limit (with its signal ignored) refuses it as the system would. An
// address-space limit would not do, as the sanitizer's shadow memory needs the space.
const char MEMORY_LIMIT_SETUP[] = "ulimit -f 400000; trap '' XFSZ;";

void check_case(const SettingsCase& c) {
  SCOPED_TRACE(c.what);
  EngineSession e(c.memory_limit ? MEMORY_LIMIT_SETUP : "");
  ASSERT_TRUE(e.running());
  e.send("uci");
  ASSERT_FALSE(e.read_until("uciok", 10000 * SLOW).empty());
  if (!c.memory_limit) e.send("setoption name Hash value 16");
  ASSERT_TRUE(e.sync(10000 * SLOW));
  const Output out = run_lines(e, c.lines);
  for (const std::string& l : out.lines) {
    if (!starts_with(l, "info")) continue;
    const std::string depth = info_field(l, "depth");
    if (!depth.empty()) {
      EXPECT_GE(std::stoi(depth), 1) << l;
    }
  }
  c.check(out);
  EXPECT_EQ(e.quit(), 0);
}

const char* const PIECE_OPTIONS[12] = {"White Pawn", "Black Pawn", "White Knight", "Black Knight",
                                       "White King Bishop", "Black King Bishop", "White Queen Bishop",
                                       "Black Queen Bishop", "White Rook", "Black Rook", "White Queen",
                                       "Black Queen"};

std::string lower_after_first(std::string name) {
  for (size_t i = 1; i < name.size(); i++) name[i] = (char)std::tolower((unsigned char)name[i]);
  return name;
}

std::vector<std::string> with_search(std::vector<std::string> lines, const std::string& position,
                                     const std::string& go) {
  lines.push_back(position);
  lines.push_back(go);
  lines.push_back("#bestmove");
  return lines;
}

TEST(HostileSettings, OptionValuesAreHeldToTheirAnnouncedRanges) {
  std::vector<std::string> piece_lines;
  for (int i = 0; i < 12; i++)
    piece_lines.push_back(std::string("setoption name ") + PIECE_OPTIONS[i] + " cp value " +
                          (i % 2 ? "-2147483648" : "3000000"));
  const SettingsCase cases[] = {
      {"the twelve piece adjustments far beyond 1000 cp",
       with_search(piece_lines, "position startpos", "go depth 3"),
       [](const Output& out) {
         for (int i = 0; i < 12; i++)
           EXPECT_TRUE(has_line(out, "info string " + lower_after_first(PIECE_OPTIONS[i]) + " adjustment value set to " +
                                         (i % 2 ? "-1000" : "1000") + " cp"))
               << PIECE_OPTIONS[i];
         // White's pieces gain and Black's lose: White stands far better, not lost.
         EXPECT_GT(last_score(out), 1000);
         EXPECT_LT(last_score(out), 8000);
       }},
      {"White pawns alone worth 3000000 cp more",
       with_search({"setoption name White Pawn cp value 3000000"}, "position startpos", "go depth 3"),
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string White pawn adjustment value set to 1000 cp"));
         EXPECT_GT(last_score(out), 1000);
         EXPECT_LT(last_score(out), 8000);
       }},
      {"rook endgame scaling of 100000000 percent",
       with_search({"setoption name Rook Endgame Scaling value 100000000"}, "position fen 8/5k2/8/2P1r3/8/8/5K2/3R4 w - - 0 1",
                   "go depth 4"),
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string Rook endgame scaling set to 1000 percent."));
         EXPECT_LT(std::abs(last_score(out)), 8000) << "a static score reads as a mate";
       }},
      {"rook endgame scaling below 0",
       with_search({"setoption name Rook Endgame Scaling value -5"}, "position fen 8/5k2/8/2P1r3/8/8/5K2/3R4 w - - 0 1",
                   "go depth 4"),
       [](const Output& out) { EXPECT_TRUE(has_line(out, "info string Rook endgame scaling set to 0 percent.")); }},
      {"a negative TC Buffer on a 2 s clock",
       with_search({"setoption name TC Buffer value -100"}, "position startpos", "go wtime 2000 btime 2000"),
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string TC Buffer set to 0 seconds"));
         EXPECT_LT(out.bestmove_ms.at(0), 2000) << "the move came after the whole clock";
       }},
      {"a TC Buffer of -1000 s on a 2 s clock",
       with_search({"setoption name TC Buffer value -1000"}, "position startpos", "go wtime 2000 btime 2000"),
       [](const Output& out) { EXPECT_LT(out.bestmove_ms.at(0), 2000); }},
      {"a TC Buffer above 120 s",
       {"setoption name TC Buffer value 500", "uci"},
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string TC Buffer set to 120 seconds"));
         EXPECT_TRUE(has_line(out, "option name TC Buffer type spin default 120 min 0 max 120"));
       }},
      {"move-time percentages outside 1..10000",
       with_search({"setoption name TC Normal Move Time value 100000000", "setoption name TC Max Move Time value -7"},
                   "position startpos", "go wtime 3000 btime 3000 winc 2147483647"),
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string TC Normal Move Time set to 10000"));
         EXPECT_TRUE(has_line(out, "info string TC Max Move Time set to 1"));
         EXPECT_LT(out.bestmove_ms.at(0), 3000);
       }},
      {"the clock settings without option lines at their extremes",
       with_search({"setoption name TC Hard Buffer msec value -2147483648",
                    "setoption name TC Hard Move Time msec value -2147483648",
                    "setoption name TC Hard Move Depth value 2147483647"},
                   "position startpos", "go wtime 100 btime 100"),
       [](const Output& out) {
         EXPECT_FALSE(has_line(out, "info string TC Hard Move Depth set to 2147483647"));
         EXPECT_LT(out.bestmove_ms.at(0), 2000);
       }},
      {"strength and randomizer settings outside their ranges",
       {"setoption name UCI_Elo value 100000", "setoption name UCI_Elo value -3", "kelm",
        "setoption name kelm_randomizer_threshold value 100000", "setoption name kelm_randomizer_threshold value 0"},
       [](const Output& out) {
         EXPECT_TRUE(has_line(out, "info string Elo set to 2400, currently ignored"));
         EXPECT_TRUE(has_line(out, "info string Elo set to 1200, currently ignored"));
         EXPECT_TRUE(has_line(out, "info string Randomizer threshold set to 512"));
         EXPECT_TRUE(has_line(out, "info string Randomizer threshold set to 1"));
       }},
  };
  for (const SettingsCase& c : cases) check_case(c);
}

TEST(HostileSettings, GoNumbersAtTheirExtremes) {
  const SettingsCase cases[] = {
      {"the lowest minimum score",
       with_search({}, "position startpos", "go depth 6 minscore -2147483648"),
       [](const Output& out) { EXPECT_EQ(count_prefixed(out, "bestmove"), 1); }},
      {"the highest minimum score",
       with_search({}, "position startpos", "go depth 6 minscore 2147483647"),
       [](const Output& out) { EXPECT_EQ(count_prefixed(out, "bestmove"), 1); }},
  };
  for (const SettingsCase& c : cases) check_case(c);
}

// The throttle pauses 99 ms after each batch of nodes at CPU Usage 1; the pause never carries the
// search past the move's time. A move time of 80 ms is a search of 60 ms: the first batch ends
// well inside it, so a whole pause after it would end the search only after 99 ms. The engine's
// own time on its last line shows it, less the time a busy machine kept the engine waiting for a
// processor meanwhile. An emulator's start-up stalls are as long as the pause itself, so only
// native builds can tell.
TEST(HostileSettings, ThrottledSearchKeepsItsMoveTime) {
  if (EMULATED) GTEST_SKIP() << "the emulator's own stalls are as long as a pause";
  const SettingsCase c = {
      "CPU Usage 1 against an 80 ms move time",
      with_search({"setoption name CPU Usage value 1"}, "position startpos", "go movetime 80"),
      [](const Output& out) {
        const std::string time = info_field(last_score_line(out.lines), "time");
        ASSERT_FALSE(time.empty());
        ASSERT_EQ(out.engine_waited_ms.size(), 1u);
        EXPECT_LT(std::stol(time) - out.engine_waited_ms[0], 99)
            << "time " << time << " ms, of which the engine waited " << out.engine_waited_ms[0] << " ms for a processor";
      }};
  check_case(c);
}

TEST(HostileSettings, InterruptedAndFinishedSearchesOweNothingTwice) {
  const SettingsCase cases[] = {
      {"go infinite stopped at once", {"position startpos", "go infinite", "stop", "#bestmove"},
       [](const Output& out) { EXPECT_EQ(count_prefixed(out, "bestmove"), 1); }},
      {"go infinite with several variations stopped at once",
       {"setoption name MultiPV value 3", "position startpos", "go infinite", "stop", "#bestmove", "go infinite",
        "#wait 30", "stop", "#bestmove"},
       [](const Output& out) { EXPECT_EQ(count_prefixed(out, "bestmove"), 2); }},
      {"stray stop and ponderhit after auto-play",
       {"position startpos", "goe depth 2", "#summary", "stop", "ponderhit", "stop", "goe depth 2", "#summary"},
       [](const Output& out) {
         int summaries = 0;
         for (const std::string& l : out.lines)
           if (!starts_with(l, "info") && l != "readyok") {
             summaries++;
             // The second summary is Black's first move: the stray commands played nothing.
             if (summaries == 2) {
               EXPECT_TRUE(l[1] == '7' || l[1] == '8') << l;
             }
           }
         EXPECT_EQ(summaries, 2);
       }},
  };
  for (const SettingsCase& c : cases) check_case(c);
}

// The replies among the lines that start with one of the prefixes, "bestmove" marking where
// the search ended.
std::vector<std::string> replies_around_bestmove(const Output& out, const std::vector<std::string>& prefixes) {
  std::vector<std::string> picked;
  for (const std::string& l : out.lines) {
    if (starts_with(l, "bestmove")) picked.push_back("bestmove");
    for (const std::string& p : prefixes)
      if (starts_with(l, p)) picked.push_back(l);
  }
  return picked;
}

std::vector<std::string> during_search(const std::vector<std::string>& settings) {
  std::vector<std::string> lines = {"kelm", "position startpos", "go infinite"};
  lines.insert(lines.end(), settings.begin(), settings.end());
  lines.push_back("stop");
  lines.push_back("#bestmove");
  return lines;
}

// Settings that restart the pool or free memory wait for the end of a search; a setting sent
// after one that waits waits behind it. Each is carried out after the best move, in the order
// sent, or refused at once with a reply: none is lost.
TEST(HostileSettings, SettingsDuringASearchAreCarriedOutInOrder) {
  std::vector<std::string> nine;
  for (int mb = 1; mb <= 8; mb++) nine.push_back("setoption name NalimovCache value " + std::to_string(mb));
  nine.push_back("setoption name Hash value 64");
  std::vector<std::string> flood(70, "setoption name Clear Hash");
  const SettingsCase cases[] = {
      {"nine settings that wait", during_search(nine),
       [](const Output& out) {
         const std::vector<std::string> expected = {
             "bestmove",
             "info string Nalimov cache set to 1",
             "info string Nalimov cache set to 2",
             "info string Nalimov cache set to 3",
             "info string Nalimov cache set to 4",
             "info string Nalimov cache set to 5",
             "info string Nalimov cache set to 6",
             "info string Nalimov cache set to 7",
             "info string Nalimov cache set to 8",
             "info string Hash size set to 64 mb",
         };
         EXPECT_EQ(replies_around_bestmove(out, {"info string Nalimov", "info string Hash size"}), expected);
       }},
      {"a setting behind one that waits",
       during_search({"setoption name kelm_randomizer_mode value true", "setoption name kelm_randomizer_mode value false",
                      "setoption name kelm_randomizer_mode value true"}),
       [](const Output& out) {
         const std::vector<std::string> expected = {
             "info string Randomizer mode enabled.",
             "bestmove",
             "info string Randomizer mode disabled.",
             "info string Randomizer mode enabled.",
         };
         EXPECT_EQ(replies_around_bestmove(out, {"info string Randomizer"}), expected);
       }},
      {"more settings than can wait", during_search(flood),
       [](const Output& out) {
         const int carried = count_prefixed(out, "info string Hash clear invoked.");
         const int refused = count_prefixed(out, "info string Setting refused");
         EXPECT_EQ(carried + refused, 70);
         EXPECT_GT(carried, 8);
       }},
  };
  for (const SettingsCase& c : cases) check_case(c);
}

TEST(HostileSettings, HashTheSystemCannotGiveIsNotReportedAsSet) {
  SettingsCase c = {
      "Hash 4096 where no such allocation can succeed",
      with_search({"setoption name Hash value 4096"}, "position startpos", "go depth 5"),
      [](const Output& out) {
        EXPECT_FALSE(has_line(out, "info string Hash size set to 4096 mb"));
        EXPECT_EQ(count_prefixed(out, "info string Could not create"), 1) << "the failure is told";
        EXPECT_TRUE(has_line(out, "info string Hash size set to 32 mb")) << "the table in use is named";
        EXPECT_EQ(count_prefixed(out, "bestmove"), 1);
      }};
  c.memory_limit = true;
  check_case(c);
}

}  // namespace
