// The table files through the engine program: NalimovPath registers them, and a damaged file
// leaves its table out while the engine goes on with every other one.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <regex>
#include <vector>

#include "tb_tables.h"

namespace {

// The engine runs in one process here: its children are not what these tests are about, and
// each one lengthens its start on a busy machine.
const std::string ONE_PROCESS = "ZELVO_TEST_PROCESSORS=1 ";

CommandRun run_engine(const std::string &input) {
  TempDir dir;
  write_file(dir / "input", Bytes(input.begin(), input.end()));
  const std::string prefix = ZELVO_RUN_PREFIX;
  return run_command("cd '" + dir.path + "' && " + ONE_PROCESS + (prefix.empty() ? "" : prefix + " ") +
                     ZELVO_ENGINE_PATH + " < input");
}

std::string absolute(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

TEST(TbEngine, NalimovPathRegistersTheTables) {
  const std::string tables = absolute(generated_tables("emd"));
  const CommandRun r = run_engine("setoption name NalimovPath value " + tables + "\nisready\nquit\n");
  EXPECT_NE(r.out.find("info string Nalimov path set to " + tables + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("readyok"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Runs the engine on `commands`, one search after the other: each "go" is sent when the previous
// search has printed its "bestmove" (or the engine has ended). The whole output and the exit
// status. `launch`, when given, is a shell command that starts the program named by its "ENGINE"
// (run by "sh -c").
CommandRun run_searches(const std::vector<std::string> &commands, std::string launch = "") {
  TempDir dir;
  const std::string prefix = ZELVO_RUN_PREFIX;
  const std::string out = dir / "out", ended = dir / "status";
  const std::string engine = (prefix.empty() ? "" : prefix + " ") + ZELVO_ENGINE_PATH;
  if (launch.empty()) launch = "exec ENGINE";
  signal(SIGPIPE, SIG_IGN);  // an engine that has ended takes no more lines
  launch.replace(launch.find("ENGINE"), 6, engine);
  FILE *process =
      popen(("cd '" + dir.path + "' && " + ONE_PROCESS + "sh -c '" + launch + "' > out 2>&1; echo $? > status").c_str(), "w");
  size_t searches = 0;
  for (const std::string &command : commands) {
    fputs((command + "\n").c_str(), process);
    fflush(process);
    if (command.rfind("go", 0) != 0) continue;
    searches++;
    for (int wait = 0; wait < 1200 && access(ended.c_str(), F_OK) != 0; wait++) {  // at most a minute per search
      const Bytes text = read_file(out);
      size_t found = 0;
      for (size_t at = 0; (at = std::string(text.begin(), text.end()).find("bestmove", at)) != std::string::npos; at++) found++;
      if (found >= searches) break;
      usleep(50000);
    }
  }
  fputs("quit\n", process);
  pclose(process);
  const Bytes text = read_file(out), status = read_file(ended);
  return {std::string(text.begin(), text.end()), atoi(std::string(status.begin(), status.end()).c_str())};
}

// One damaged table file beside a good table: its table is left out with an info string (or, for
// damage that only a probe meets, silently), every other table still answers, and the engine goes on.
struct DamagedTable {
  const char *what;
  const char *file;                    // the damaged file's name
  std::function<void(const std::string &)> make;  // writes it at the given path
  const char *fen;                     // a position of its table, White to move (the damaged side)
  std::string message;                 // after "info string ", with the path for "PATH"; "" for none
};

constexpr const char *GOOD_TABLE_FEN = "8/8/8/8/8/2k5/1R6/K7 w - -";  // krk

std::vector<DamagedTable> damaged_tables() {
  const std::string plain = generated_tables("plain"), emd = generated_tables("emd");
  auto copy_changed = [](const std::string &from, std::function<void(Bytes &)> change) {
    return [=](const std::string &to) {
      Bytes b = read_file(from);
      change(b);
      write_file(to, b);
    };
  };
  auto link_to = [](const char *target) {
    return [=](const std::string &to) { ASSERT_EQ(symlink(target, to.c_str()), 0) << to; };
  };
  // A process's own memory file: a regular file of size 0 whose first bytes cannot be read.
  const char *unreadable = "/proc/self/mem";
  return {
      {"plain file one byte short", "kpk.nbw", copy_changed(plain + "/kpk.nbw", [](Bytes &b) { b.pop_back(); }),
       "8/8/8/1k6/8/8/K5P1/8 w - -", "PATH corrupted 81664 81664 81663"},
      {"compressed header cut short", "kqk.nbw.emd",
       copy_changed(emd + "/kqk.nbw.emd", [](Bytes &b) { b.resize(70); }), "8/8/8/5k2/8/8/1Q6/K7 w - -",
       "Unable to read PATH - read error"},
      {"compressed header damaged", "kqk.nbw.emd",
       copy_changed(emd + "/kqk.nbw.emd", [](Bytes &b) { b[81] ^= 1; }), "8/8/8/5k2/8/8/1Q6/K7 w - -",
       "Unable to read PATH - file broken"},
      {"link to an unreadable file", "kbk.nbw", link_to(unreadable), "8/8/8/8/8/2k5/1B6/K7 w - -",
       "PATH corrupted 27243 27243 0"},
      {"compressed name linked to an unreadable file", "knk.nbw.emd", link_to(unreadable),
       "8/8/8/8/8/2k5/1N6/K7 w - -", "Unable to read PATH - read error"},
      // The header is whole, the blocks behind it are cut off: only a probe finds out.
      {"compressed blocks cut off", "kqk.nbw.emd",
       copy_changed(emd + "/kqk.nbw.emd",
                    [](Bytes &b) { b.resize(size_t(b[64]) << 24 | b[65] << 16 | b[66] << 8 | b[67]); }),
       "8/8/8/5k2/8/8/1Q6/K7 w - -", ""},
  };
}

// The directory of one case: the damaged file and the good krk table.
void lay_out(const std::string &dir, const DamagedTable &c) {
  for (const char *good : {"krk.nbw", "krk.nbb"}) write_file(dir + "/" + good, read_file(generated_tables("plain") + "/" + good));
  c.make(dir + "/" + c.file);
}

// The searches of the damaged table's position and the good table's, in the engine's output: the
// first may not use a table, the second must; nothing ends the engine.
void expect_left_out(const DamagedTable &c, const CommandRun &r, const std::string &path) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(r.out.find("***"), std::string::npos) << r.out;
  std::string message = c.message;
  if (!message.empty()) {
    message.replace(message.find("PATH"), 4, path);
    EXPECT_NE(r.out.find("info string " + message), std::string::npos) << r.out;
  }
  const size_t first = r.out.find("bestmove"), second = r.out.find("bestmove", first + 1);
  ASSERT_NE(second, std::string::npos) << "two searches: " << r.out;
  EXPECT_EQ(r.out.substr(0, first).find(" tbhits "), std::string::npos) << "the damaged table misses: " << r.out;
  EXPECT_NE(r.out.substr(first, second - first).find(" tbhits "), std::string::npos) << "krk hits: " << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(TbEngine, DamagedTableFilesAreLeftOut) {
  for (const DamagedTable &c : damaged_tables()) {
    TempDir dir;
    lay_out(dir.path, c);
    const CommandRun r = run_searches({"setoption name NalimovPath value " + dir.path, "position fen " + std::string(c.fen),
                                       "go depth 2", std::string("position fen ") + GOOD_TABLE_FEN, "go depth 2"});
    expect_left_out(c, r, dir / c.file);
  }
}

// The same files in a default table directory, met at start-up before the GUI's "uci": the
// handshake stays whole. The default directory is laid out in a mount namespace of the engine's
// own, where a memory file system covers /usr/local/share.
TEST(TbEngine, DamagedTableFilesInADefaultDirectoryAtStartUp) {
  if (system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace here (unshare needs the privilege)";
  const std::string table_dir = "/usr/local/share/zelvo/tb/TB4";
  for (const DamagedTable &c : damaged_tables()) {
    TempDir dir;
    lay_out(dir.path, c);
    const std::string launch = "unshare -m --propagation private sh -c \"mount -t tmpfs none /usr/local/share && mkdir -p " +
                               table_dir + " && cp -P " + dir.path + "/* " + table_dir + " && exec ENGINE\"";
    const CommandRun r = run_searches({"uci", "isready", "position fen " + std::string(c.fen), "go depth 2",
                                       std::string("position fen ") + GOOD_TABLE_FEN, "go depth 2"},
                                      launch);
    expect_left_out(c, r, table_dir + "/" + c.file);
    const std::string out = "\n" + r.out;
    const size_t id = out.find("\nid name "), uciok = out.find("\nuciok\n"), ready = out.find("\nreadyok\n");
    EXPECT_TRUE(id != std::string::npos && uciok != std::string::npos && id < uciok && uciok < ready) << c.what << r.out;
  }
}

// The last "score mate N" before each "bestmove".
std::vector<int> mate_scores(const std::string &out) {
  std::vector<int> scores;
  int last = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t mate = out.find("score mate ", at), best = out.find("bestmove", at);
    if (best == std::string::npos) break;
    if (mate != std::string::npos && mate < best) {
      last = atoi(out.c_str() + mate + 11);
      at = mate + 11;
    } else {
      scores.push_back(last);
      last = 0;
      at = best + 8;
    }
  }
  return scores;
}

TEST(TbEngine, SearchFindsTheLongestMatesThroughTheTables) {
  struct Case {
    const char *fen;
    int mate;  // in moves; negative: the side to move is mated
  } cases[] = {
      {"8/8/8/5k2/8/8/1Q6/K7 w - -", 10}, {"8/8/8/8/8/2k5/1R6/K7 w - -", 16}, {"8/8/8/1k6/8/8/K5P1/8 w - -", 28},
      {"8/8/8/8/4k3/8/1Q6/K7 b - -", -10}, {"8/8/8/k7/8/K7/6P1/8 b - -", -28},
  };
  for (const char *kind : {"plain", "emd"}) {
    std::vector<std::string> commands = {"setoption name NalimovPath value " + absolute(generated_tables(kind))};
    for (const Case &c : cases) {
      commands.push_back(std::string("position fen ") + c.fen);
      commands.push_back("go depth 6");
    }
    const std::string out = run_searches(commands).out;
    const std::vector<int> scores = mate_scores(out);
    ASSERT_EQ(scores.size(), std::size(cases)) << kind << "\n" << out;
    for (size_t i = 0; i < scores.size(); i++) {
      // Table scores lie just inside real mate scores: the known distance or one move more.
      const int m = cases[i].mate;
      EXPECT_TRUE(scores[i] == m || scores[i] == m + (m > 0 ? 1 : -1)) << kind << " " << cases[i].fen << ": mate " << scores[i];
    }
    EXPECT_NE(out.find("tbhits "), std::string::npos) << kind;
  }
}

// A mate in one found through the tables scores the top of the scale, which nothing can beat:
// the fail-high on it is never searched again, so the line that closes the search must show it
// as exact. The same positions without tables give the searched mate. No iteration summary
// ends in a blank, whether it counts table hits or not.
TEST(TbEngine, TableMateInOneIsExactAndSummariesEndWithoutBlank) {
  struct Case {
    const char *fen;
    const char *move;
  } cases[] = {{"7k/8/6K1/8/8/8/8/R7 w - -", "a1a8"}, {"r7/8/8/8/8/6k1/8/7K b - -", "a8a1"}};
  TempDir no_tables;
  for (const std::string &path : {absolute(generated_tables("plain")), no_tables.path}) {
    std::vector<std::string> commands = {"setoption name NalimovPath value " + path};
    for (const Case &c : cases) {
      commands.push_back(std::string("position fen ") + c.fen);
      commands.push_back("go depth 6");
    }
    const std::string out = run_searches(commands).out;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out.substr(at, end - at));
    size_t searched = 0;
    for (size_t i = 1; i < lines.size(); i++) {
      if (lines[i].rfind("info depth ", 0) == 0 && lines[i].find(" nps ") != std::string::npos) {
        EXPECT_NE(lines[i].back(), ' ') << path << ": '" << lines[i] << "'";
      }
      if (lines[i].rfind("bestmove ", 0) != 0 || searched >= std::size(cases)) continue;
      const Case &c = cases[searched++];
      const std::regex exact("info depth 6 score mate 1 time \\d+ nodes \\d+ nps \\d+ (tbhits \\d+ )?pv " +
                             std::string(c.move));
      EXPECT_TRUE(std::regex_match(lines[i - 1], exact)) << path << " " << c.fen << ": '" << lines[i - 1] << "'";
    }
    EXPECT_EQ(searched, std::size(cases)) << path << "\n" << out;
  }
}

// A search on the longest win of each table, for either side to move, shows that mate distance.
void expect_exact_longest_mates(const std::string &tables, const std::vector<std::string> &names) {
  const std::string dir = generated_table_set(tables);
  const std::string report = generator_report(dir);
  std::vector<std::string> commands = {"setoption name NalimovPath value " + absolute(dir + "/emd")};
  std::vector<std::pair<int, std::string>> wins;
  for (const std::string &name : names) {
    const auto mates = longest_mates(report, name);
    ASSERT_EQ(mates.size(), 2u) << name << report;
    for (const auto &mate : mates) {
      if (!mate.first) continue;
      wins.push_back(mate);
      commands.push_back("position fen " + mate.second);
      commands.push_back("go depth 4");
    }
  }
  const std::string out = run_searches(commands).out;
  const std::vector<int> scores = mate_scores(out);
  ASSERT_EQ(scores.size(), wins.size()) << out;
  for (size_t i = 0; i < wins.size(); i++) EXPECT_EQ(scores[i], wins[i].first) << wins[i].second << "\n" << out;
}

TEST(TbEngine, SearchShowsTheLongestMatesOfFourPieceTables) {
  expect_exact_longest_mates("kqkr", {"kqkr"});
}

TEST(LongTbEngine, SearchShowsTheLongestMatesOfFourPieceTables) {
  expect_exact_longest_mates("4", {"krkp", "kqkr", "kbnk"});
}

}  // namespace
