// Searches around a saved hash: a loaded image searches exactly like the memory it was saved
// from, and saving or loading during a running search never disturbs that search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "engine_session.h"

namespace {

struct SearchResult {
  std::string best;
  std::string nodes;
  bool operator==(const SearchResult &other) const = default;
};

SearchResult search(EngineSession &e, const std::string &go) {
  e.send("position startpos");
  e.send(go);
  std::vector<std::string> lines = e.read_until("bestmove", 60000 * SLOW);
  if (lines.empty()) return {"(none)", ""};
  return {lines.back(), info_field(last_score_line(lines), "nodes")};
}

bool replied(EngineSession &e, const std::string &line) {
  std::vector<std::string> lines = e.read_until(line, 20000 * SLOW);
  return !lines.empty() && lines.back() == line;
}

// A session inside a fresh temporary directory, which is removed with its files afterwards.
class SavedHash : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelvo-hash-XXXXXX";
    const char *base = getenv("TMPDIR");
    directory = base && *base ? std::string(base) + "/zelvo-hash-XXXXXX" : pattern;
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    file = directory + "/saved.zvh";
  }
  void TearDown() override {
    unlink(file.c_str());
    rmdir(directory.c_str());
  }
  std::string directory, file;
};

const std::set<std::string> START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4",
                                           "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4",
                                           "b1a3", "b1c3", "g1f3", "g1h3"};
}  // namespace

// After Clear Hash and a load, and in a fresh engine after a load, the same search finds the
// same move with the same node count; without the loaded memory the search takes another course.
TEST_F(SavedHash, LoadedMemorySearchesLikeTheSavedOne) {
  SearchResult reloaded, fresh_loaded, empty;
  {
    EngineSession e;
    e.send("setoption name Hash File value " + file);
    search(e, "go depth 7");
    e.send("setoption name Save Hash");
    ASSERT_TRUE(replied(e, "info string Save hash invoked and succeeded - 32 mb saved to " + file + "."));
    e.send("setoption name Clear Hash");
    e.send("setoption name Load Hash");
    ASSERT_TRUE(replied(e, "info string Load hash invoked and succeeded - 32 mb loaded from " + file + "."));
    reloaded = search(e, "go depth 8");
  }
  {
    EngineSession e;
    e.send("setoption name Hash File value " + file);
    e.send("setoption name Load Hash");
    ASSERT_TRUE(replied(e, "info string Load hash invoked and succeeded - 32 mb loaded from " + file + "."));
    fresh_loaded = search(e, "go depth 8");
  }
  {
    EngineSession e;
    empty = search(e, "go depth 8");
  }
  EXPECT_EQ(reloaded, fresh_loaded);
  EXPECT_FALSE(reloaded.nodes.empty());
  EXPECT_NE(reloaded.nodes, empty.nodes);
}

// During a search a save is done at once; a load waits until the search has ended, and the
// search ends with exactly one legal best move.
TEST_F(SavedHash, SaveAndLoadDuringASearch) {
  EngineSession e;
  e.send("setoption name Hash File value " + file);
  e.send("position startpos");
  e.send("go infinite");
  ASSERT_FALSE(e.read_until("info depth", 10000 * SLOW).empty());
  e.send("setoption name Save Hash");
  std::vector<std::string> lines = e.read_until("info string Save hash", 20000 * SLOW);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info string Save hash invoked and succeeded - 32 mb saved to " + file + ".");
  for (const std::string &line : lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
  e.send("setoption name Load Hash");
  // The search answers "isready" at once: a load carried out at once would have replied before.
  e.send("isready");
  lines = e.read_until("readyok", 10000 * SLOW);
  ASSERT_FALSE(lines.empty());
  for (const std::string &line : lines) {
    EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    EXPECT_EQ(line.find("Load hash"), std::string::npos) << line;
    EXPECT_EQ(line.find("Children restarted."), std::string::npos) << line;
  }
  e.send("stop");
  lines = e.read_until("info string Load hash", 20000 * SLOW);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info string Load hash invoked and succeeded - 32 mb loaded from " + file + ".");
  int best_moves = 0;
  for (const std::string &line : lines) {
    if (line.rfind("bestmove ", 0) != 0) continue;
    best_moves++;
    EXPECT_TRUE(START_MOVES.count(line.substr(9, 4))) << line;
  }
  EXPECT_EQ(best_moves, 1);
  EXPECT_TRUE(e.sync(10000 * SLOW));
}

// A save during a search whose clock runs waits for its end, so that the move comes on time; a
// search that waits for "stop" or "ponderhit" owes no move by a time, and a save then runs at once.
TEST_F(SavedHash, SaveWaitsForATimedSearch) {
  struct Case {
    const char *go;
    bool save_waits;
  };
  const Case cases[] = {
      {"go movetime 1000", true},
      {"go ponder wtime 60000 btime 60000", false},
  };
  const std::string saved = "info string Save hash invoked and succeeded - 32 mb saved to " + file + ".";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.go);
    EngineSession e;
    e.send("setoption name Hash File value " + file);
    e.send("position startpos");
    e.send(c.go);
    ASSERT_FALSE(e.read_until("info depth", 10000 * SLOW).empty());
    e.send("setoption name Save Hash");
    if (c.save_waits) {
      std::vector<std::string> lines = e.read_until("bestmove", 20000 * SLOW);
      ASSERT_FALSE(lines.empty());
      for (const std::string &line : lines) EXPECT_EQ(line.find("Save hash"), std::string::npos) << line;
      EXPECT_TRUE(replied(e, saved));
    } else {
      std::vector<std::string> lines = e.read_until("info string Save hash", 20000 * SLOW);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), saved);
      for (const std::string &line : lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
      e.send("stop");
      EXPECT_FALSE(e.read_until("bestmove", 20000 * SLOW).empty());
    }
    EXPECT_TRUE(e.sync(10000 * SLOW));
    unlink(file.c_str());
  }
}
