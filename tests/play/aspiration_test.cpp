// The aspiration windows of an iteration around a scripted root search.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "search/root_driver.h"

namespace {

// The root search of the script: records each window and answers from a list.
std::vector<std::pair<int, int>> windows;
// The scores scripted_root returns in order; once they run out it answers the window's midpoint,
// which lies inside the window and so ends the loop.
std::vector<int> answers;
size_t next_answer;

int scripted_root(int alpha, int beta, int) {
  windows.emplace_back(alpha, beta);
  return next_answer < answers.size() ? answers[next_answer++] : (alpha + beta) / 2;
}

// Clears the globals first, since they outlive each test; lowest is passed on as the minimum
// score.
std::vector<std::pair<int, int>> run(int depth, int previous, int lines, std::vector<int> script,
                                     int lowest = -64000) {
  windows.clear();
  answers = std::move(script);
  next_answer = 0;
  run_aspiration(depth, previous, lines, lowest, scripted_root);
  return windows;
}

using Windows = std::vector<std::pair<int, int>>;

TEST(Aspiration, FailingHighWidensTheUpperSideOnly) {
  // Each answer equals the upper edge: previous 20 gives {5, 32}, then the upper edge moves 32,
  // 47, 87, 167 while the lower stays at 5, and 100 falls inside the last window.
  EXPECT_EQ(run(6, 20, 1, {32, 47, 87, 100}), (Windows{{5, 32}, {5, 47}, {5, 87}, {5, 167}}));
}

TEST(Aspiration, FailingLowWidensTheLowerSideOnly) {
  EXPECT_EQ(run(10, 0, 1, {-15, -30, -100}), (Windows{{-15, 12}, {-30, 12}, {-70, 12}, {-150, 12}}));
}

TEST(Aspiration, AlternatingFailsKeepDoublingTheStep) {
  EXPECT_EQ(run(8, 100, 1, {112, 85, 200}), (Windows{{85, 112}, {85, 127}, {45, 127}, {45, 207}}));
}

TEST(Aspiration, ResultInsideEndsAtOnce) {
  EXPECT_EQ(run(6, -40, 1, {-50}), (Windows{{-55, -28}}));
  // first_window is expected to stay true after an iteration that failed neither way.
  EXPECT_TRUE(first_window);
}

TEST(Aspiration, FullWindowCases) {
  const Windows full{{-8160, 8160}};
  EXPECT_EQ(run(4, 20, 1, {}), full) << "shallow iterations";
  EXPECT_EQ(run(6, 20, 2, {}), full) << "several lines";
  EXPECT_EQ(run(6, 501, 1, {}), full) << "previous score beyond 500";
  EXPECT_EQ(run(6, -501, 1, {}), full);
  EXPECT_EQ(run(6, 500, 1, {510}), (Windows{{485, 512}})) << "500 itself still gets a window";
  // A minimum score raises the lower edge of both kinds of window.
  EXPECT_EQ(run(4, 0, 1, {}, -100), (Windows{{-101, 8160}}));
  // With the minimum -10 the lower edge -15 is raised to -11, one below it, just as -100 gives
  // -101 in the full window above.
  EXPECT_EQ(run(6, 0, 1, {-10}, -10), (Windows{{-11, 16}}));
}

TEST(Aspiration, ResultBelowTheMinimumScoreEndsTheLoop) {
  // -20 fails low but lies under the minimum, so no wider window follows.
  EXPECT_EQ(run(6, 0, 1, {-20}, -10), (Windows{{-11, 16}}));
}

TEST(Aspiration, SampleStateIsResetPerIteration) {
  // Values set before the run show that run_aspiration itself puts them back to 0 and 256.
  last_sample_move = 1234;
  last_sample_ply = 3;
  run(6, 0, 1, {0});
  EXPECT_EQ(last_sample_move, 0u);
  EXPECT_EQ(last_sample_ply, 256);
}

}  // namespace
