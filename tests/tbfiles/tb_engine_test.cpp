// The table files through the engine program: NalimovPath registers them, and a broken file
// ends the engine with its "*** " line and exit status 1.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "tb_tables.h"

namespace {

CommandRun run_engine(const std::string &input) {
  TempDir dir;
  write_file(dir / "input", Bytes(input.begin(), input.end()));
  const std::string prefix = ZELVO_RUN_PREFIX;
  return run_command("cd '" + dir.path + "' && " + (prefix.empty() ? "" : prefix + " ") + ZELVO_ENGINE_PATH + " < input");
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

TEST(TbEngine, BrokenTableFileEndsTheEngine) {
  TempDir dir;
  Bytes kpk = read_file(generated_tables("plain") + "/kpk.nbw");
  kpk.pop_back();
  write_file(dir / "kpk.nbw", kpk);
  const CommandRun r = run_engine("setoption name NalimovPath value " + dir.path + "\nisready\nquit\n");
  EXPECT_NE(r.out.find("*** " + (dir / "kpk.nbw") + " corrupted 81664 81664 81663\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("readyok"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
}

// Runs the engine on `commands`, one search after the other: each "go" is sent when the previous
// search has printed its "bestmove". The whole output.
std::string run_searches(const std::vector<std::string> &commands) {
  TempDir dir;
  const std::string prefix = ZELVO_RUN_PREFIX;
  const std::string out = dir / "out";
  FILE *engine = popen(("cd '" + dir.path + "' && " + (prefix.empty() ? "" : prefix + " ") + ZELVO_ENGINE_PATH +
                        " > out 2>&1").c_str(), "w");
  size_t searches = 0;
  for (const std::string &command : commands) {
    fputs((command + "\n").c_str(), engine);
    fflush(engine);
    if (command.rfind("go", 0) != 0) continue;
    searches++;
    for (int wait = 0; wait < 1200; wait++) {  // at most a minute per search
      const Bytes text = read_file(out);
      size_t found = 0;
      for (size_t at = 0; (at = std::string(text.begin(), text.end()).find("bestmove", at)) != std::string::npos; at++) found++;
      if (found >= searches) break;
      usleep(50000);
    }
  }
  fputs("quit\n", engine);
  pclose(engine);
  const Bytes text = read_file(out);
  return std::string(text.begin(), text.end());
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
    const std::string out = run_searches(commands);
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
  const std::string out = run_searches(commands);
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
