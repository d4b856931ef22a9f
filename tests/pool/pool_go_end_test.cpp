// The children after each way a search of the main process can end: stopped, not searching,
// and searching again with the next go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pool/pool_session.h"

namespace {

constexpr int PROCESSES = 3;

// Lines that begin with a prefix, summed over the children's input.
int lines_received(const std::string& dir, const std::string& prefix) {
  int total = 0;
  for (int index = 1; index < PROCESSES; index++) total += count_lines(child_input(dir, 0, index), prefix);
  return total;
}

bool none_running(const std::vector<int>& children) {
  for (int child : children)
    if (process_state(child) == 'R') return false;
  return true;
}

// Every child searches the next go: it gets the position and the go line, and uses the processor.
void expect_next_go_searched_everywhere(PoolSession& engine, const std::vector<int>& children,
                                        const std::string& dir, const std::string& what) {
  const int go_lines = lines_received(dir, "go ");
  std::vector<long> before;
  for (int child : children) before.push_back(cpu_ticks(child));
  engine.send("position startpos moves e2e4");
  engine.send("go infinite");
  for (size_t k = 0; k < children.size(); k++)
    EXPECT_TRUE(wait_for([&] { return cpu_ticks(children[k]) >= before[k] + 5; }))
        << what << ": child " << children[k] << " took no part in the next search";
  const int stops = lines_received(dir, "stop");
  engine.send("stop");
  std::vector<std::string> lines = engine.read_until("bestmove");
  ASSERT_FALSE(lines.empty()) << what;
  EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << what;
  EXPECT_TRUE(wait_for([&] { return lines_received(dir, "stop") == stops + PROCESSES - 1; })) << what;
  EXPECT_EQ(lines_received(dir, "go "), go_lines + PROCESSES - 1) << what;
}

struct EndOfGo {
  const char* what;
  std::vector<std::string> lines;
  // What the GUI sees at the end: the first line starting with it (none for a slave search,
  // which prints no best move; its end shows as the "stop" the children receive).
  const char* reply;
};

}  // namespace

TEST(PoolGoEnd, ChildrenStopAfterEveryEndOfASearch) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  const EndOfGo cases[] = {
      {"a best move", {"position startpos", "go depth 5"}, "bestmove "},
      {"auto-play", {"position startpos", "goe depth 4"}, ""},
      {"no legal move", {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go movetime 300"}, "bestmove 0000"},
      {"auto-play without a legal move", {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "goe depth 3"},
       "no legal move: checkmate"},
      {"a slave search", {"position startpos", "go slave 1 depth 6"}, nullptr},
  };
  const std::string dir = make_temp_dir();
  SessionSetup setup;
  setup.environment = {{"ZELVO_TEST_PROCESSORS", std::to_string(PROCESSES)}, {"ZELVO_TEST_CHILD_INPUT", dir}};
  PoolSession engine(setup);
  ASSERT_TRUE(engine.sync());
  const std::vector<int> children = child_processes(engine.pid());
  ASSERT_EQ((int)children.size(), PROCESSES - 1);
  for (const EndOfGo& c : cases) {
    const int stops = lines_received(dir, "stop");
    for (const std::string& line : c.lines) engine.send(line);
    if (c.reply) {
      std::vector<std::string> lines = engine.read_until(c.reply);
      ASSERT_FALSE(lines.empty()) << c.what;
      EXPECT_TRUE(starts_with(lines.back(), c.reply)) << c.what << ": " << lines.back();
    }
    EXPECT_TRUE(wait_for([&] { return lines_received(dir, "stop") == stops + PROCESSES - 1; }))
        << c.what << ": the children were not told that the search is over";
    EXPECT_TRUE(wait_for([&] { return none_running(children); })) << c.what << ": a child still searches";
    const int positions = lines_received(dir, "position startpos moves e2e4");
    expect_next_go_searched_everywhere(engine, children, dir, c.what);
    EXPECT_EQ(lines_received(dir, "position startpos moves e2e4"), positions + PROCESSES - 1) << c.what;
    ASSERT_TRUE(engine.sync());
  }
  // An idle stop still says nothing.
  engine.send("stop");
  engine.send("isready");
  EXPECT_EQ(engine.read_until("readyok"), std::vector<std::string>{"readyok"});
  EXPECT_EQ(engine.quit(), 0);
  system(("rm -rf " + dir).c_str());
}

// After auto-play the children play the engine's move too, so that the next auto-play search
// finds them on the same game; "slave 0" keeps one line in every process.
TEST(PoolGoEnd, ChildrenFollowAutoPlayAndKeepOneLine) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  const std::string dir = make_temp_dir();
  SessionSetup setup;
  setup.environment = {{"ZELVO_TEST_PROCESSORS", std::to_string(PROCESSES)}, {"ZELVO_TEST_CHILD_INPUT", dir}};
  PoolSession engine(setup);
  ASSERT_TRUE(engine.sync());
  engine.send("position startpos");
  engine.send("goe depth 3");
  std::string summary;
  ASSERT_TRUE(engine.read_line(summary, HANG_MS));
  engine.send("go slave 0 depth 3");
  engine.read_until("bestmove");
  ASSERT_TRUE(engine.sync());
  for (int index = 1; index < PROCESSES; index++) {
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for([&] { return count_lines(lines = child_input(dir, 0, index), "go ") == 2; }));
    const std::vector<std::string> expected = {"position startpos",
                                               "go contempt 0 date 0 infinite",
                                               "stop",
                                               "play " + summary.substr(0, 4),
                                               "setoption name MultiPV value 1",
                                               "go contempt 0 date 1 infinite"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), expected.size())),
              expected)
        << "child " << index;
  }
  EXPECT_EQ(engine.quit(), 0);
  system(("rm -rf " + dir).c_str());
}
