// Info-line texts: score and mate figures, tablebase hits, depths, the line layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/info.h"
#include "position/move.h"
#include "search/ply_record.h"
#include "search/root_driver.h"
#include "search/root_search.h"

namespace {

TEST(InfoText, ScoreText) {
  struct Case {
    int score;
    const char* text;
  } cases[] = {
      {0, "cp 0"},          {35, "cp 35"},        {-120, "cp -120"},     {8000, "cp 8000"},
      {-8000, "cp -8000"},  {8001, "mate 80"},    {8159, "mate 1"},      {8157, "mate 2"},
      {8155, "mate 3"},     {8158, "mate 2"},     {-8158, "mate -1"},    {-8156, "mate -2"},
      {-8160, "mate -1"},   {-8001, "mate -79"},
  };
  for (const Case& c : cases) EXPECT_STREQ(score_text(c.score), c.text) << c.score;
}

TEST(InfoText, TablebaseHitsAndDepth) {
  EXPECT_STREQ(tbhits_text(0), "");
  EXPECT_STREQ(tbhits_text(13), "tbhits 0 ");
  EXPECT_STREQ(tbhits_text(28), "tbhits 2 ");
  struct Case {
    int internal, shown;
  } cases[] = {{2, 1}, {7, 1}, {8, 1}, {10, 2}, {16, 5}, {17, 5}, {20, 7}};
  for (const Case& c : cases) EXPECT_EQ(display_depth(c.internal), c.shown) << c.internal;
}

RootMove line_with(int depth, int score, bool lower, bool upper, uint64_t hits, const char* pv) {
  RootMove r{};
  r.depth = depth;
  r.score = score;
  r.lower = lower;
  r.upper = upper;
  r.tb_hits = hits;
  std::strncpy(r.pv, pv, sizeof r.pv - 1);
  return r;
}

TEST(InfoText, LineLayout) {
  struct Case {
    RootMove line;
    int index, multipv;
    uint64_t time, nodes;
    const char* text;
  } cases[] = {
      {line_with(16, 25, false, false, 0, "e2e4 e7e5"), 0, 1, 200, 4000,
       "info depth 5 score cp 25 time 200 nodes 4000 nps 20000 pv e2e4 e7e5"},
      {line_with(16, 25, true, false, 0, "e2e4"), 1, 3, 100, 100,
       "info multipv 2 depth 5 score cp 25 lowerbound time 100 nodes 100 nps 1000 pv e2e4"},
      {line_with(16, -40, false, true, 28, "d2d4"), 0, 1, 1000, 5,
       "info depth 5 score cp -40 upperbound time 1000 nodes 5 nps 5 tbhits 2 pv d2d4"},
      // Internal depth 7 (and anything shallower) is shown as 1: no line carries a depth below 1.
      {line_with(7, 8159, false, false, 0, "a1a8"), 0, 1, 1, 1,
       "info depth 1 score mate 1 time 1 nodes 1 nps 1000 pv a1a8"},
      {line_with(2, 48, false, false, 0, "g1f3"), 1, 2, 1, 6,
       "info multipv 2 depth 1 score cp 48 time 1 nodes 6 nps 6000 pv g1f3"},
      // A record without a time yet must not divide by zero.
      {line_with(8, 0, false, false, 0, "e2e4"), 0, 1, 0, 7, "info depth 1 score cp 0 time 1 nodes 7 nps 7000 pv e2e4"},
      // A root without a legal move: mated already, or stalemated; no line, so no "pv" word.
      {line_with(2, -8160, false, false, 0, ""), 0, 1, 1, 0, "info depth 1 score mate 0 time 1 nodes 0 nps 0"},
      {line_with(2, 0, false, false, 0, ""), 0, 1, 1, 0, "info depth 1 score cp 0 time 1 nodes 0 nps 0"},
  };
  for (const Case& c : cases) {
    char out[600];
    format_pv_info(out, sizeof out, c.line, c.index, c.multipv, c.time, c.nodes);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(InfoText, UnterminatedPrincipalVariationStaysInsideItsRecord) {
  RootMove r = line_with(10, 0, false, false, 0, "");
  std::memset(r.pv, 'x', sizeof r.pv);
  std::memset(r.html_pv, 'y', sizeof r.html_pv);
  char out[1200];
  format_pv_info(out, sizeof out, r, 0, 1, 1, 1);
  EXPECT_EQ(std::string(out).find('y'), std::string::npos);
}

// The score and line texts of the sample lines, on a ply stack set up by hand: root e2e4,
// then e7e5 (a node with a single reply) and g1f3.
TEST(InfoText, SampleTexts) {
  struct IcpCase {
    int score, bound, ply;
    const char* text;
  } icp_cases[] = {
      {25, 25, 3, "icp --"}, {30, 25, 3, "icp 30"}, {25, 25, 2, "icp -25 ++"}, {30, 25, 2, "icp -30"},
  };
  for (const IcpCase& c : icp_cases)
    EXPECT_STREQ(icp_text(c.score, c.bound, &ply_stack[c.ply]), c.text) << c.score << " " << c.ply;

  const bool saved_sample_output = sample_output;
  const PlyRecord saved[4] = {ply_stack[0], ply_stack[1], ply_stack[2], ply_stack[3]};
  ply_stack[1].move = parse_move_plain("e2e4", false);
  ply_stack[2].move = parse_move_plain("e7e5", false);
  ply_stack[3].move = parse_move_plain("b1c3", false);  // replaced by the target's own move
  ply_stack[1].extension = 0;
  ply_stack[2].extension = 4;
  ply_stack[3].extension = 0;
  const Move knight = parse_move_plain("g1f3", false);
  struct SampleCase {
    int kind;
    bool verdict;
    int target;
    Move move;
    bool marks;
    const char* text;
  } cases[] = {
      {3, false, 3, knight, false, "e2e4 e7e5 g1f3"},
      {3, true, 3, knight, false, "e2e4 e7e5 g1f3"},
      {1, false, 3, knight, false, "isbetter e2e4 e7e5 g1f3"},
      {1, true, 3, knight, false, "isworse e2e4 e7e5 g1f3"},
      {1, true, 2, ply_stack[2].move, false, "e2e4 ismuchbetter e7e5"},
      {3, false, 3, knight, true, "e2e4 e7e5* g1f3"},
      {1, true, 1, ply_stack[1].move, false, "isworse e2e4"},
      {3, false, 3, 0, false, "e2e4 e7e5"},  // no move at the target: the line stops there
  };
  for (const SampleCase& c : cases) {
    sample_output = c.marks;
    EXPECT_STREQ(build_sample_text(c.kind, c.verdict, &ply_stack[c.target], c.move), c.text) << c.text;
  }
  // A record without a move ends the line.
  ply_stack[2].move = 0;
  EXPECT_STREQ(build_sample_text(3, false, &ply_stack[3], knight), "e2e4");
  for (int i = 0; i < 4; i++) ply_stack[i] = saved[i];
  sample_output = saved_sample_output;
}

// The "*" mark of a walked line: the first move lands where the previous move landed, after
// that move cost the side to move more than 50 centipawns. Before the root there is no move.
TEST(InfoText, RecaptureMark) {
  const PlyRecord saved[2] = {ply_stack[4], ply_stack[5]};
  struct Case {
    const char* previous;
    int previous_eval, eval, square;
    bool marked;
  } cases[] = {
      {"e4d5", 30, -100, 35, true},   // -100 + 50 < -30
      {"e4d5", 30, -80, 35, false},   // -30 is not below -30
      {"e4d5", 30, -100, 36, false},  // another square
      {nullptr, 30, -100, 0, false},  // no previous move: nothing landed on a1
  };
  for (const Case& c : cases) {
    ply_stack[4].move = c.previous ? parse_move_plain(c.previous, false) : 0;
    ply_stack[4].static_eval = c.previous_eval;
    ply_stack[5].static_eval = c.eval;
    EXPECT_EQ(pv_mark_test(c.square, &ply_stack[5]), c.marked) << (c.previous ? c.previous : "none") << " " << c.eval;
  }
  ply_stack[4] = saved[0];
  ply_stack[5] = saved[1];
}

}  // namespace
