// The go-line parser and the clock budget, checked against worked values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/go.h"

namespace {

// Stand-in for the move parser: any 4-letter text starting with a file letter is a move.
uint64_t fake_move(const char* text) {
  if (std::strlen(text) != 4 || text[0] < 'a' || text[0] > 'h') return 0;
  return ((uint64_t)(text[0] - 'a') << 10) | (uint64_t)(text[1] - '1') << 13 | (uint64_t)(text[2] - 'a') |
         (uint64_t)(text[3] - '1') << 3;
}

GoRequest parse(const std::string& line, int side = 0) {
  GoRequest r;
  parse_go_line(line.c_str(), side, fake_move, r);
  return r;
}

TEST(GoParser, ClockOfTheSideToMoveOnly) {
  struct Case {
    const char* line;
    int side;
    int clock, increment, contempt;
  } cases[] = {
      {"go wtime 60000 btime 60000", 0, 60000, 0, 15},
      {"go wtime 60000 btime 60000", 1, 60000, 0, -15},
      {"go btime 5000", 0, 0, 0, 0},
      {"go wtime 1000 winc 20 btime 3000 binc 40", 1, 3000, 40, -15},
      {"go wtime 1000 winc 20 btime 3000 binc 40", 0, 1000, 20, 15},
      {"go wtime 1000 contempt 7", 0, 1000, 0, 7},
  };
  for (const Case& c : cases) {
    GoRequest r = parse(c.line, c.side);
    EXPECT_EQ(r.clock_time, c.clock) << c.line << " side " << c.side;
    EXPECT_EQ(r.increment, c.increment) << c.line << " side " << c.side;
    EXPECT_EQ(r.contempt, c.contempt) << c.line << " side " << c.side;
  }
}

TEST(GoParser, EmptyOrNegativeClockStillCountsAsAClock) {
  struct Case {
    const char* line;
    int side;
    bool given;
    int clock;
  } cases[] = {
      {"go wtime -100 btime 5000", 0, true, -100},
      {"go wtime 0 btime 0", 1, true, 0},
      {"go btime 5000", 0, false, 0},
      {"go infinite", 0, false, 0},
  };
  for (const Case& c : cases) {
    GoRequest r = parse(c.line, c.side);
    EXPECT_EQ(r.clock_given, c.given) << c.line;
    EXPECT_EQ(r.clock_time, c.clock) << c.line;
  }
  // Such a clock gets the floor budget and the depth cap of an empty clock.
  TimeControlSettings tc;
  TimeBudget b = allocate_time(0, -100, 0, (uint64_t)(int64_t)-100, tc, true);
  EXPECT_EQ(b.target, 5u);
  EXPECT_EQ(b.limit, 5u);
  EXPECT_EQ(b.depth_limit, 16);
}

TEST(GoParser, SkippedClockNumberIsNotAMoveAndConsumesNothing) {
  // "btime" for White is skipped; its number stands alone and is ignored, "movestogo" still reads.
  GoRequest r = parse("go btime 5000 movestogo 12");
  EXPECT_EQ(r.moves_to_go, 12);
  EXPECT_EQ(r.search_move_count, 0);
}

TEST(GoParser, LimitsTable) {
  struct Case {
    const char* line;
    int depth_limit;
    int64_t node_limit;
    int move_time;
  } cases[] = {
      {"go depth 7", 20, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go depth 7,5", 21, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go depth 7.5", 21, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go depth 5", 16, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go depth 1", 8, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go nodes 2100", NO_DEPTH_LIMIT, 100, (int)NO_TIME_LIMIT},
      {"go nodes 2101", NO_DEPTH_LIMIT, 101, (int)NO_TIME_LIMIT},
      {"go nodes 5", NO_DEPTH_LIMIT, 100, (int)NO_TIME_LIMIT},
      {"go movetime 30", NO_DEPTH_LIMIT, NO_NODE_LIMIT, 10},
      {"go movetime 31", NO_DEPTH_LIMIT, NO_NODE_LIMIT, 11},
      {"go movetime 1000", NO_DEPTH_LIMIT, NO_NODE_LIMIT, 980},
      {"goe depth 4", 14, 300 << 7, (int)NO_TIME_LIMIT},
      // A later token overwrites an earlier one.
      {"go depth 3 depth 9", 24, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      // Absurd values stay inside their fields instead of overflowing.
      {"go depth 99999999999999999999", 2006, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"goe depth 500", 1006, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go depth -50", 0, NO_NODE_LIMIT, (int)NO_TIME_LIMIT},
      {"go movetime 99999999999999", NO_DEPTH_LIMIT, NO_NODE_LIMIT, 2147483647 - 20},
  };
  for (const Case& c : cases) {
    GoRequest r = parse(c.line);
    EXPECT_EQ(r.depth_limit, c.depth_limit) << c.line;
    EXPECT_EQ(r.node_limit, c.node_limit) << c.line;
    EXPECT_EQ(r.move_time, c.move_time) << c.line;
  }
}

TEST(GoParser, ModesAndSearchMoves) {
  GoRequest r = parse("go infinite searchmoves e2e4 d2d4");
  EXPECT_TRUE(r.pondering);
  EXPECT_FALSE(r.goe_mode);
  ASSERT_EQ(r.search_move_count, 2);
  EXPECT_EQ(r.search_moves[0], fake_move("e2e4"));
  EXPECT_EQ(r.search_moves[1], fake_move("d2d4"));
  EXPECT_EQ(r.search_moves[2], 0u);

  r = parse("go ponder wtime 100 playmode minscore -300 iternodes 123456789012 mate 3 id 17 date 6 slave 3");
  EXPECT_TRUE(r.pondering);
  EXPECT_TRUE(r.play_mode);
  EXPECT_EQ(r.min_score, -300);
  EXPECT_EQ(r.iteration_node_limit, 123456789012LL);
  EXPECT_EQ(r.go_id, 17);
  EXPECT_EQ(r.hash_age_index, 2);
  EXPECT_TRUE(r.slave_given);
  EXPECT_EQ(r.slave_count, 3);
  EXPECT_EQ(r.search_move_count, 0);

  // Tokens are compared exactly: upper case or glued words are not tokens (and not moves).
  r = parse("go Infinite DEPTH 3 depth3");
  EXPECT_FALSE(r.pondering);
  EXPECT_EQ(r.depth_limit, NO_DEPTH_LIMIT);
  // "goe" must be the whole first token.
  EXPECT_FALSE(parse("goes depth 2").goe_mode);
  EXPECT_TRUE(parse("goe").goe_mode);
  // A number token at the end of the line reads as 0.
  EXPECT_EQ(parse("go depth").depth_limit, 6);
}

TEST(GoParser, SearchMoveListIsBounded) {
  std::string line = "go searchmoves";
  for (int i = 0; i < 300; i++) line += " a2a3";
  GoRequest r = parse(line);
  EXPECT_EQ(r.search_move_count, MAX_SEARCH_MOVES);
  EXPECT_EQ(r.search_moves[MAX_SEARCH_MOVES], 0u);
}

TEST(GoStrength, DepthByElo) {
  struct Case {
    int elo, depth;
  } cases[] = {{1200, 2}, {1419, 2}, {1420, 4}, {1799, 6}, {1800, 8}, {1959, 8}, {1960, 10}, {2400, 16},
               {2409, 16}, {2410, 18}, {2809, 30}, {2810, 32}, {3000, 32}};
  for (const Case& c : cases) EXPECT_EQ(strength_depth_limit(c.elo), c.depth) << c.elo;
}

TEST(GoTime, DivisorsByLargestClock) {
  struct Case {
    uint64_t clock;
    int g, f, e;
  } cases[] = {{0, 60, 44, 6},          {89999, 60, 44, 6},   {90000, 51, 42, 6},
               {149999, 51, 42, 6},     {150000, 48, 42, 4},
               // A negative clock from a GUI is huge when read unsigned.
               {(uint64_t)(int64_t)-5, 48, 42, 4}};
  for (const Case& c : cases) {
    ClockDivisors d = clock_divisors(c.clock);
    EXPECT_EQ(d.target, c.g) << c.clock;
    EXPECT_EQ(d.increment, c.f) << c.clock;
    EXPECT_EQ(d.limit, c.e) << c.clock;
  }
}

TEST(GoTime, BudgetTable) {
  // Worked by hand from the allocation rule with the default settings (250 ms hard buffer,
  // 3 s reserve, 80 % / 100 %, floor 5 ms, depth 5 on an empty clock).
  struct Case {
    const char* what;
    int moves_to_go, clock, increment;
    uint64_t largest;
    bool ponder, surprise;
    uint64_t target, limit;
    int depth_limit;
  } cases[] = {
      {"wtime 60000, first go", 0, 60000, 0, 60000, false, true, 1360, 9458, 0},
      {"wtime 60000, predicted reply", 0, 60000, 0, 60000, false, false, 756, 9458, 0},
      {"wtime 200: below the hard buffer", 0, 200, 0, 200, false, true, 5, 5, 16},
      {"wtime 1000", 0, 1000, 0, 1000, false, true, 7, 62, 0},
      {"wtime 300000 winc 2000", 0, 300000, 2000, 300000, false, true, 12470, 103916, 0},
      {"wtime 60000 movestogo 20", 20, 60000, 0, 60000, false, true, 2149, 17916, 0},
      {"wtime 60000 movestogo 20, predicted", 20, 60000, 0, 60000, false, false, 1194, 11944, 0},
      {"wtime 60000, Ponder on", 0, 60000, 0, 60000, true, true, 2176, 9458, 0},
      {"wtime 10000 winc 1000 (increment >= clock / 60)", 0, 10000, 1000, 10000, false, true, 1756, 6875, 0},
      {"wtime 60000 after a clock of 150 s", 0, 60000, 0, 150000, false, true, 1701, 14187, 0},
      {"wtime 60000 movestogo 1: capped by A", 1, 60000, 0, 60000, false, true, 43020, 59750, 0},
      {"winc only, empty clock", 0, 0, 100, 0, false, true, 5, 5, 0},
      // A negative moves-to-go counts as none.
      {"wtime 60000 movestogo -3", -3, 60000, 0, 60000, false, true, 1360, 9458, 0},
  };
  for (const Case& c : cases) {
    TimeControlSettings tc;
    tc.ponder = c.ponder;
    TimeBudget b = allocate_time(c.moves_to_go, c.clock, c.increment, c.largest, tc, c.surprise);
    EXPECT_EQ(b.target, c.target) << c.what;
    EXPECT_EQ(b.limit, c.limit) << c.what;
    EXPECT_EQ(b.depth_limit, c.depth_limit) << c.what;
  }
}

TEST(GoTime, HugeIncrementAndPercentagesDoNotOverflow) {
  TimeControlSettings tc;
  tc.normal_move_time = 10000;
  tc.max_move_time = 10000;
  TimeBudget b = allocate_time(0, 2000000000, 1000000000, 2000000000, tc, false);
  // Both are capped by the available time, never wrapped to a tiny or huge value.
  EXPECT_EQ(b.limit, 2000000000u - 250u);
  EXPECT_EQ(b.target, 2000000000u - 250u);
}

}  // namespace
