// The engine driven over its standard input, as a GUI drives it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/frontend/engine_runner.h"

namespace {
// Returns the part of ZELVO_ENGINE_PATH after its last slash, which the handshake expects after
// "id name Zelvo ". With no slash, find_last_of gives npos, npos + 1 wraps to 0, and the whole
// path is returned.
std::string engine_file_name() {
  std::string path = ZELVO_ENGINE_PATH;
  return path.substr(path.find_last_of('/') + 1);
}

// The exact option lines the "uci" reply must print, in this order, between the two id lines and
// the closing UCI_EngineAbout line. The spin lines keep the engine's own word order: the first
// group prints min and max before default, later ones print default first. Any added, dropped or
// moved option fails the handshake test.
const std::vector<std::string> OPTION_LIST = {
    "option name UCI_Query type button",
    "option name Hash type spin min 2 max 4096 default 32",
    "option name Log type check default false",
    "option name xLog type check default false",
    "option name Max CPUs type spin min 1 max 2048 default 2048",
    "option name CPU Usage type spin min 1 max 100 default 100",
    "option name NalimovPath type string default <empty>",
    "option name NalimovCache type spin min 1 max 256 default 1",
    "option name NalimovUsage type combo default Rarely var Frequently var Normally var Rarely var Never",
    "option name Main Process Priority type combo default Inherit var Normal var BelowNormal var Low var Inherit",
    "option name Child Process Priority type combo default BelowNormal var Normal var BelowNormal var Low",
    "option name Use Large Pages type check default false",
    "option name Always Score Main Move type check default false",
    "option name Display Upperbounds type check default false",
    "option name Preserve Analysis type check default false",
    "option name Clear Hash type button",
    "option name Hash File type string default <empty>",
    "option name Save Hash type button",
    "option name Load Hash type button",
    "option name Ponder type check default false",
    "option name MultiPV type spin default 1 min 1 max 256",
    "option name MultiPV_cp type spin default 20000 min 0 max 20000",
    "option name TC Buffer type spin default 3 min 0 max 120",
    "option name TC Normal Move Time type spin default 80 min 1 max 10000",
    "option name TC Max Move Time type spin default 100 min 1 max 10000",
    "option name White Pawn cp type spin default 0 min -1000 max 1000",
    "option name Black Pawn cp type spin default 0 min -1000 max 1000",
    "option name White Knight cp type spin default 0 min -1000 max 1000",
    "option name Black Knight cp type spin default 0 min -1000 max 1000",
    "option name White King Bishop cp type spin default 0 min -1000 max 1000",
    "option name Black King Bishop cp type spin default 0 min -1000 max 1000",
    "option name White Queen Bishop cp type spin default 0 min -1000 max 1000",
    "option name Black Queen Bishop cp type spin default 0 min -1000 max 1000",
    "option name White Rook cp type spin default 0 min -1000 max 1000",
    "option name Black Rook cp type spin default 0 min -1000 max 1000",
    "option name White Queen cp type spin default 0 min -1000 max 1000",
    "option name Black Queen cp type spin default 0 min -1000 max 1000",
    "option name Rook Endgame Scaling type spin default 100 min 0 max 1000",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1200 min 1200 max 2400",
};

// A run counts as clean only when the engine was not ended by a signal and returned status 0. Both
// are checked so that a crash and an error exit are told apart in the failure output.
void expect_clean_exit(const EngineRun &run) {
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
}
}  // namespace

// The reply is the option list plus five lines: two id lines, UCI_EngineAbout, "uciok" and the
// "readyok" that answers isready. With the 40 listed options that makes 45 lines. "quit" adds
// nothing.
TEST(Transcript, UciHandshakeListsEveryOptionInOrder) {
  EngineRun run = run_engine("uci\nisready\nquit\n");
  expect_clean_exit(run);
  std::vector<std::string> lines = output_lines(run.output);
  // Asserted rather than expected, so that the indexing below never reads past the end; the whole
  // output is printed on failure.
  ASSERT_EQ(lines.size(), OPTION_LIST.size() + 5) << run.output;
  EXPECT_EQ(lines[0], "id name Zelvo " + engine_file_name());
  // rfind with position 0 only matches at the start, so this is a prefix test. The next line also
  // requires a non-empty author after the prefix.
  EXPECT_EQ(lines[1].rfind("id author ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), std::string("id author ").size());
  // The options start at index 2, right after the two id lines.
  for (size_t i = 0; i < OPTION_LIST.size(); i++) EXPECT_EQ(lines[2 + i], OPTION_LIST[i]);
  // The last option carries the engine's web address after its "default".
  EXPECT_EQ(lines[2 + OPTION_LIST.size()].rfind("option name UCI_EngineAbout type string default ", 0), 0u);
  // "uciok" must directly follow the last option, and "readyok" must come after it, so the engine
  // has to finish the whole list before answering isready.
  EXPECT_EQ(lines[3 + OPTION_LIST.size()], "uciok");
  EXPECT_EQ(lines[4 + OPTION_LIST.size()], "readyok");
}

// Every input below must leave no trace on standard output; "isready" after it must still be
// answered, and nothing else.
TEST(Transcript, IgnoredInputLeavesNoTrace) {
  // Each case pairs a label for failure messages with the input that must produce no output.
  struct Case {
    const char *what;
    std::string input;
  };
  // The cases cover unknown words, blank and carriage-return-only lines, very long lines, stop
  // without a search, and case variants of stop. They also cover "ucinewgame", which starts with
  // "uci" and must not be answered with the option list, and setoption or slave mode lines missing
  // their argument.
  const Case cases[] = {
      {"unknown command", "debug on\nfoo bar\n"},
      {"empty lines", "\n\n\r\n"},
      {"100000-character line", std::string(100000, 'x') + "\n"},
      {"long line of blanks", std::string(20000, ' ') + "\n"},
      {"stop with no search", "stop\n"},
      {"STOP in capitals", "STOP\n"},
      {"Stop mixed case", "Stop\n"},
      {"ucinewgame must not be taken for uci", "ucinewgame\nUCINEWGAME\n"},
      {"setoption without an option", "setoption name\nsetoption name \n"},
      {"slave mode without its number", "slave mode\n"},
  };
  // Each case gets a fresh engine, so state left by one input cannot hide or cause output in
  // another.
  for (const Case &c : cases) {
    // The appended "isready" proves the engine is still reading after the input. Any reply the
    // input produced would show up before "readyok" and break the equality.
    EngineRun run = run_engine(c.input + "isready\n");
    expect_clean_exit(run);
    EXPECT_EQ(run.output, "readyok\n") << c.what;
  }
}

// Every case must end the engine cleanly with empty output, even though "isready" follows. The
// quit word is taken in any letter case and with trailing characters ("quitx", "QUITTING now"),
// and empty input ends the engine as end of input.
TEST(Transcript, QuitEndsAtOnceAndSoDoesEndOfInput) {
  struct Case {
    const char *input;
  };
  const Case cases[] = {{"quit\nisready\n"}, {"Quit\nisready\n"}, {"quitx\nisready\n"}, {"QUITTING now\nisready\n"}, {""}};
  for (const Case &c : cases) {
    EngineRun run = run_engine(c.input);
    expect_clean_exit(run);
    EXPECT_EQ(run.output, "") << c.input;
  }
  // A last line without a line end is still carried out before the end of input quits.
  EngineRun run = run_engine("isready");
  expect_clean_exit(run);
  EXPECT_EQ(run.output, "readyok\n");
}

// Each line ends in "\r\n". The carriage return has to be dropped before matching, or "uci\r"
// would be ignored and the first line would not be the id line.
TEST(Transcript, LinesEndingInCarriageReturnWork) {
  EngineRun run = run_engine("uci\r\nisready\r\n");
  expect_clean_exit(run);
  std::vector<std::string> lines = output_lines(run.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "id name Zelvo " + engine_file_name());
  EXPECT_EQ(lines.back(), "readyok");
}

// Each dialect word gets only its own extra option lines and its own acknowledgement, never the
// full UCI list. "KELM" in capitals is answered in lower case, and "tovi" adds no options at all.
TEST(Transcript, DialectHandshakes) {
  struct Case {
    const char *input;
    const char *output;
  };
  const Case cases[] = {
      {"wuxa\n",
       "option name NalimovPath type path default <empty>\n"
       "option name NalimovCache type slider min 1 max 256 default 1\n"
       "option name Hash File type file default *.zvh\n"
       "wuxaok\n"},
      {"KELM\n",
       "option name kelm_randomizer_threshold type spin default 8 min 1 max 512\n"
       "option name kelm_randomizer_mode type check default false\n"
       "option name kelm_randomizer_reset type button\n"
       "kelmok\n"},
      {"tovi\n", "toviok\n"},
  };
  for (const Case &c : cases) {
    EngineRun run = run_engine(c.input);
    expect_clean_exit(run);
    EXPECT_EQ(run.output, c.output) << c.input;
  }
}

// A process that believes it is a child prints nothing, not even "readyok".
TEST(Transcript, ChildProcessIsSilent) {
  // The seven argument words are what make the engine take itself for a child. Only the signal and
  // the output are checked here; the exit status is not.
  EngineRun run = run_engine("uci\nisready\nquit\n", {"1234", "4", "1", "1", "2", "1", "1234"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.output, "");
}

// The 32-bit program on processors without POPCNT: no output, no file, exit status 1.
TEST(Transcript, ProgramWithoutPopcntEndsSilently) {
  // An empty prefix means the engine runs directly, so the processor cannot be chosen and the test
  // is skipped. Otherwise the prefix's first word is run with "-cpu" and a processor model that
  // lacks POPCNT.
  std::vector<std::string> prefix = run_prefix_words();
  if (prefix.empty()) GTEST_SKIP() << "only the 32-bit program checks the processor";
  for (const char *cpu : {"max,-popcnt", "coreduo"}) {
    // Each processor model gets its own empty directory. That directory must still be empty
    // afterwards, which shows the engine wrote no log or other file. Plain rmdir is enough to
    // remove it.
    std::string directory = make_temp_directory();
    ASSERT_FALSE(directory.empty());
    // Only the first prefix word is used, followed by the cpu choice, so any further prefix words
    // are left out of this run.
    EngineRun run = run_program({prefix[0], "-cpu", cpu, ZELVO_ENGINE_PATH}, "uci\nisready\nquit\n", directory);
    EXPECT_EQ(run.signal, 0) << cpu;
    EXPECT_EQ(run.exit_status, 1) << cpu;
    EXPECT_EQ(run.output, "") << cpu;
    EXPECT_TRUE(directory_entries(directory).empty()) << cpu;
    rmdir(directory.c_str());
  }
}

// Each option text with its exact reply (or none); a text that matches no key stays silent.
TEST(Transcript, SetoptionReplies) {
  // Each case's input is followed by "isready", and the output must be exactly the listed replies
  // and then "readyok".
  struct Case {
    std::string input;
    std::string output;
  };
  // 601 characters, which is longer than the 511 that the refusal replies name. A refused Nalimov
  // path keeps the tables in use. A refused Hash File clears the file set just before it, as the
  // two-line case shows.
  const std::string too_long = "/" + std::string(600, 'x');
  // Worked values from the table: Hash 100 gives 64 mb, while 1 and 0 give 1 mb. MultiPV 300 is
  // held to 256, and -3, "abc" or no value give 1. CPU Usage 150 gives 100, and NalimovCache
  // 100000 gives 256. Names and "value" are matched in any case. Ponder, xLog false and unknown
  // names reply nothing.
  const Case cases[] = {
      {"setoption name Hash value 100\n", "info string Children restarted.\ninfo string Hash size set to 64 mb\n"},
      {"setoption name hAsH VaLuE 1\n", "info string Children restarted.\ninfo string Hash size set to 1 mb\n"},
      {"setoption name Hash value 0\n", "info string Children restarted.\ninfo string Hash size set to 1 mb\n"},
      {"setoption name Max CPUs value 0\n", "info string Max CPUs set to 1\n"},
      {"setoption name MultiPV value 300\n", "info string Displaying 256 variations.\n"},
      {"setoption name MultiPV value -3\n", "info string Displaying 1 variations.\n"},
      {"setoption name MultiPV value abc\n", "info string Displaying 1 variations.\n"},
      {"setoption name MultiPV value\n", "info string Displaying 1 variations.\n"},
      {"setoption name MultiPV_cp value -5\n", "info string Displaying variations up to 0 cp.\n"},
      {"setoption name CPU Usage value 150\n", "info string CPU usage set to 100\n"},
      {"setoption name TC Hard Move Depth value 7\n", "info string TC Hard Move Depth set to 7\n"},
      {"setoption name TC Hard Buffer msec value 400\n", "info string TC Hard Buffer set to 400 milliseconds\n"},
      {"setoption name UCI_Elo value 1500\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1600\n",
       "info string Elo set to 1500, currently ignored\n"
       "info string Limited strength mode enabled, will play at 1500 Elo.\n"
       "info string Elo set to 1600, currently in use\n"},
      {"setoption name Use Large Pages value false\n", "info string Use large pages disabled (no change).\n"},
      {"setoption name xLog value false\n", ""},
      {"setoption name Ponder value true\nsetoption name Ponder value false\n", ""},
      {"setoption name Foo value 1\n", ""},
      {"setoption name UCI_Query\n",
       "info string slave mode supported\ninfo string wuxa supported\ninfo string kelm supported\n"
       "info string tovi supported\ninfo string queryok\n"},
      {"setoption name NalimovUsage value Never\n", "info string Nalimov usage set to never\n"},
      {"setoption name White King Bishop cp value -20\n", "info string White king bishop adjustment value set to -20 cp\n"},
      {"setoption name black queen cp value 35\n", "info string Black queen adjustment value set to 35 cp\n"},
      {"setoption name Rook Endgame Scaling value 90\n", "info string Rook endgame scaling set to 90 percent.\n"},
      {"setoption name Clear Hash\n", "info string Hash clear invoked.\n"},
      {"setoption name Hash File value /tmp/x.zvh\n", "info string Hash file set to /tmp/x.zvh\n"},
      {"setoption name NalimovPath value /nowhere\n", "info string Nalimov path set to /nowhere\n"},
      {"setoption name NalimovPath value " + too_long + "\n",
       "info string Nalimov path refused - the path is longer than 511 characters; the tables in use stay.\n"},
      {"setoption name Hash File value /tmp/x.zvh\nsetoption name Hash File value " + too_long + "\n",
       "info string Hash file set to /tmp/x.zvh\n"
       "info string Hash file refused - the path is longer than 511 characters; no file is set.\n"},
      {"setoption name NalimovCache value 100000\n", "info string Nalimov cache set to 256\n"},
      {"setoption name kelm_randomizer_mode value true\nsetoption name kelm_randomizer_reset\n"
       "setoption name kelm_randomizer_mode value false\n",
       "info string Randomizer mode enabled.\ninfo string Randomizer reset invoked.\ninfo string Randomizer mode disabled.\n"},
      {"setoption name Main Process Priority value Inherit\n", "info string Main process priority set to inherit.\n"},
      {"setoption name Child Process Priority value Low\n", "info string Child process priority set to low.\n"},
  };
  for (const Case &c : cases) {
    // A fresh engine per case, so a setting from one case never carries into the next.
    EngineRun run = run_engine(c.input + "isready\n");
    expect_clean_exit(run);
    EXPECT_EQ(run.output, c.output + "readyok\n") << c.input;
  }
}

// The option list shows the current time-control settings as their defaults.
TEST(Transcript, OptionListShowsCurrentTimeControlSettings) {
  // "uci" is sent after the two settings, and there is no isready, so the option list is the only
  // output.
  EngineRun run = run_engine("setoption name TC Buffer value 10\nsetoption name TC Max Move Time value 150\nuci\n");
  expect_clean_exit(run);
  // The searched text starts and ends with a newline, so it only matches a whole line. A value of
  // 10 must appear as the default while min and max stay unchanged.
  EXPECT_NE(run.output.find("\noption name TC Buffer type spin default 10 min 0 max 120\n"), std::string::npos);
  EXPECT_NE(run.output.find("\noption name TC Max Move Time type spin default 150 min 1 max 10000\n"), std::string::npos);
}
