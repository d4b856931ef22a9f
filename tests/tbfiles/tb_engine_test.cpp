// The table files through the engine program: NalimovPath registers them, and a broken file
// ends the engine with its "*** " line and exit status 1.
#include <climits>
#include <cstdlib>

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

}  // namespace
