// What finds the hash memory empty, with children sharing it: a new game, Clear Hash, every new
// hash memory and a load. New memory is zeroed by the system that hands it out, not by the
// engine, so these are the cases that show a memory handed over with old entries in it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pool/pool_session.h"

namespace {
const std::string FEN = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
const std::string SAVED_FEN = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
const std::string NOT_FOUND = "info string Probed position not found.";

std::string found(const std::string &fen, int score) {
  return "info probe position " + fen + " move a1a1 depth 28 ex " + std::to_string(score);
}

// The last line up to the first that starts with the prefix.
std::string reply(PoolSession &engine, const std::string &command, const std::string &prefix) {
  engine.send(command);
  std::vector<std::string> lines = engine.read_until(prefix);
  return lines.empty() ? "(none)" : lines.back();
}

std::string probe(PoolSession &engine, const std::string &fen) { return reply(engine, "probe " + fen, "info "); }
}  // namespace

TEST(HashClearing, EntriesWrittenBeforeAreGone) {
  // An emulated engine runs alone; elsewhere two children share the memory.
  const bool children = !emulated_build();
  std::string dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::string image = dir + "/saved.zvh";
  struct Case {
    const char *what;
    std::string command;
    std::string saved_entry;  // the probe of the entry written before the save
  };
  std::vector<Case> cases = {
      {"a new game", "ucinewgame", NOT_FOUND},
      {"Clear Hash", "setoption name Clear Hash", NOT_FOUND},
      {"a new hash size", "setoption name Hash value 64", NOT_FOUND},
      {"the same hash size again", "setoption name Hash value 32", NOT_FOUND},
      {"a load", "setoption name Load Hash", found(SAVED_FEN, 55)},
  };
  if (children) cases.push_back({"a restart for Max CPUs", "setoption name Max CPUs value 2", NOT_FOUND});
  for (const Case &c : cases) {
    SessionSetup setup;
    setup.environment = {{"ZELVO_TEST_PROCESSORS", children ? "3" : "1"}};
    PoolSession engine(setup);
    ASSERT_TRUE(engine.sync()) << c.what;
    engine.send("write 55 " + SAVED_FEN);
    engine.send("setoption name Hash File value " + image);
    ASSERT_TRUE(starts_with(reply(engine, "setoption name Save Hash", "info string Save hash"),
                            "info string Save hash invoked and succeeded"))
        << c.what;
    engine.send("write 77 " + FEN);
    EXPECT_EQ(probe(engine, FEN), found(FEN, 77)) << c.what;
    engine.send(c.command);
    ASSERT_TRUE(engine.sync()) << c.what;
    EXPECT_EQ(probe(engine, FEN), NOT_FOUND) << c.what;
    EXPECT_EQ(probe(engine, SAVED_FEN), c.saved_entry) << c.what;
    EXPECT_EQ(engine.quit(), 0) << c.what;
  }
  unlink(image.c_str());
  rmdir(dir.c_str());
}
