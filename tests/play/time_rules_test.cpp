// The stop rules of the root driver (between iterations) and of the node hook (inside one).
#include <gtest/gtest.h>

#include "search/root_time_rules.h"

namespace {

constexpr uint64_t E2E4 = (12 << 10) | 28;
constexpr uint64_t D2D4 = (11 << 10) | 27;
constexpr uint64_t G1F3 = (6 << 10) | 21;

// A view with no other process: the main process's own slot and the empty one after it.
struct View {
  SearchSlot slots[8] = {};
  SharedView shared{};
  View(int slot_count = 2) {
    shared.slots = slots;
    shared.slot_count = slot_count;
  }
  void process3(uint64_t main_move, int main_score, uint64_t best, int best_score, uint64_t second,
                int second_score) {
    shared.main_best_move = main_move;
    shared.main_best_score = main_score;
    shared.p3_best_move = best;
    shared.p3_best_score = best_score;
    shared.p3_second_move = second;
    shared.p3_second_score = second_score;
  }
};

TEST(IterationTimeRule, GapTableBoundaries) {
  struct Case {
    int gap, p;
  } cases[] = {{1000, 9}, {301, 9}, {300, 18}, {151, 18}, {150, 24}, {76, 24}, {75, 30}, {61, 30},
               {60, 35}, {51, 35}, {50, 45}, {41, 45}, {40, 55}, {31, 55}, {30, 70}, {21, 70},
               {20, 85}, {11, 85}, {10, 100}, {0, 100}, {-1, 110}, {-10, 110}, {-11, 120}, {-5000, 120}};
  for (const Case& c : cases) EXPECT_EQ(iteration_gap_percentage(c.gap), c.p) << c.gap;
}

TEST(IterationTimeRule, PercentageFromSharedResults) {
  View alone;
  EXPECT_EQ(iteration_time_percentage(alone.shared, E2E4), 80u);

  // Process 3: best e2e4 at 30, second d2d4 at 10; main best e2e4 at 40: gap 30.
  View v;
  v.process3(E2E4, 40, E2E4, 30, D2D4, 10);
  EXPECT_EQ(iteration_time_percentage(v.shared, E2E4), 70u);
  // Main best is process 3's second move: gap to its best only.
  v.process3(D2D4, 40, E2E4, 35, D2D4, 10);
  EXPECT_EQ(iteration_time_percentage(v.shared, D2D4), 100u);
  // Process 3's two moves the same: no alternative, p stays 80.
  v.process3(D2D4, 40, E2E4, 35, E2E4, 10);
  EXPECT_EQ(iteration_time_percentage(v.shared, D2D4), 80u);

  // A slot with another move at least as deep and better multiplies by five, once per slot.
  View slots(4);
  slots.slots[0] = {E2E4, 0, 20, 12};
  slots.slots[1] = {D2D4, 0, 25, 12};
  slots.slots[2] = {G1F3, 0, 30, 14};
  EXPECT_EQ(iteration_time_percentage(slots.shared, E2E4), 80u * 25);
  slots.slots[2].depth = 10;  // shallower: no longer counts
  EXPECT_EQ(iteration_time_percentage(slots.shared, E2E4), 80u * 5);
}

TEST(IterationTimeRule, ManyConflictingProcessesDoNotOverflow) {
  View many(8);
  many.slots[0] = {E2E4, 0, 0, 10};
  for (int k = 1; k < 8; k++) many.slots[k] = {D2D4, 0, 50, 10};
  SharedView wide = many.shared;
  static SearchSlot lots[2049];
  lots[0] = many.slots[0];
  for (int k = 1; k < 2049; k++) lots[k] = many.slots[1];
  wide.slots = lots;
  wide.slot_count = 2049;
  uint64_t p = iteration_time_percentage(wide, E2E4);
  EXPECT_GT(p, 80u * 5 * 5 * 5);
  EXPECT_LE(p, 1000000u);
  // The rule then simply says "go on" for a sane target.
  EXPECT_TRUE(iteration_may_continue(1000, 2000, 0x3ffffffu, 0x3ffffff, p));
}

TEST(IterationTimeRule, MayContinue) {
  struct Case {
    uint64_t elapsed, target, max;
    int move_time;
    uint64_t p;
    bool go_on;
  } cases[] = {
      {799, 1000, 100000, 0x3ffffff, 80, true},
      {800, 1000, 100000, 0x3ffffff, 80, false},
      {999, 1000, 4000, 0x3ffffff, 120, true},
      {1000, 1000, 4000, 0x3ffffff, 120, false},  // a quarter of the hard limit
      {479, 0x3ffffff, 0x3ffffff, 480, 80, true},
      {480, 0x3ffffff, 0x3ffffff, 480, 80, false},  // movetime
  };
  for (const Case& c : cases)
    EXPECT_EQ(iteration_may_continue(c.elapsed, c.target, c.max, c.move_time, c.p), c.go_on) << c.elapsed;
}

HookTimeState hook_state(uint64_t elapsed) {
  HookTimeState s{};
  s.elapsed = elapsed;
  s.target_time = 1000;
  s.max_time = 100000;
  s.best_move = E2E4;
  s.best_score = 20;
  s.searched_move = D2D4;
  s.root_pv_ply = 256;
  return s;
}

TEST(HookTimeRule, ClarityTable) {
  struct Case {
    int gap, c;
  } cases[] = {{301, 9}, {11, 85}, {10, 100}, {0, 100}, {-1, 135}, {-400, 1125}, {-100, 1125}, {-50, 625}};
  for (const Case& c : cases) EXPECT_EQ(clarity_gap_percentage(c.gap), c.c) << c.gap;
}

TEST(HookTimeRule, TargetStopByFactor) {
  View alone;
  alone.slots[0] = {E2E4, 0, 20, 12};
  struct Case {
    const char* what;
    bool ponderhit, research, searching_best;
    uint64_t last_go_on;  // largest elapsed that does not stop
  } cases[] = {
      {"plain: 0.9 * 4.2 * target", false, false, false, 3779},
      {"best move under a full window: 0.9 * 2.4", false, true, true, 2159},
      {"re-search of the best move only counts with the flag", false, false, true, 3779},
      {"after ponderhit: 0.9 * 1.0", true, false, false, 899},
  };
  for (const Case& c : cases) {
    HookTimeState s = hook_state(c.last_go_on);
    s.ponderhit_received = c.ponderhit;
    s.root_research_active = c.research;
    if (c.searching_best) s.searched_move = E2E4;
    EXPECT_EQ(hook_time_decision(s, alone.shared), 100000u) << c.what;
    s.elapsed = c.last_go_on + 1;
    EXPECT_EQ(hook_time_decision(s, alone.shared), 0u) << c.what;
  }
}

TEST(HookTimeRule, PonderingAndHalfTime) {
  View alone;
  alone.slots[0] = {E2E4, 0, 20, 12};
  HookTimeState s = hook_state(40000);
  s.pondering = true;
  EXPECT_EQ(hook_time_decision(s, alone.shared), 100000u) << "pondering never stops on the target";
  s.elapsed = 50000;
  EXPECT_EQ(hook_time_decision(s, alone.shared), 0u) << "half of max_time stops even a ponder search";
  // ... unless a new move that failed high is being re-searched.
  s.root_research_active = true;
  EXPECT_EQ(hook_time_decision(s, alone.shared), 100000u);
  s.searched_move = E2E4;
  EXPECT_EQ(hook_time_decision(s, alone.shared), 0u);
}

TEST(HookTimeRule, ProcessThreeGapAndConflicts) {
  // Process 3 shows a second move 400 better: c = 1125, target stop at 11.25 * 4.2 * target.
  View v;
  v.slots[0] = {E2E4, 0, 20, 12};
  v.process3(E2E4, 20, E2E4, 20, D2D4, 420);
  HookTimeState s = hook_state(47249);
  s.max_time = 1000000;
  EXPECT_EQ(hook_time_decision(s, v.shared), 1000000u);
  s.elapsed = 47250;
  EXPECT_EQ(hook_time_decision(s, v.shared), 0u);

  // While the best move's PV search runs, its bound caps the score the gap is taken from.
  View bound;
  bound.slots[0] = {E2E4, 0, 100, 12};
  bound.process3(E2E4, 100, E2E4, 100, D2D4, 0);  // gap 100: c = 24
  HookTimeState b = hook_state(1007);             // (1000 * 24 / 100) * 42 / 10 = 1008
  b.best_score = 100;
  EXPECT_EQ(hook_time_decision(b, bound.shared), 100000u);
  b.elapsed = 1008;
  EXPECT_EQ(hook_time_decision(b, bound.shared), 0u);
  b.searched_move = E2E4;
  b.root_research_active = true;
  b.root_pv_ply = 3;
  b.root_pv_bound = 5;  // gap 5: c = 100, f = 24 -> 2400
  b.elapsed = 2399;
  EXPECT_EQ(hook_time_decision(b, bound.shared), 100000u);
  b.elapsed = 2400;
  EXPECT_EQ(hook_time_decision(b, bound.shared), 0u);

  // A second process with another move, as deep and better: no target stop before a ponderhit...
  View two(3);
  two.slots[0] = {E2E4, 0, 20, 12};
  two.slots[1] = {D2D4, 0, 30, 12};
  HookTimeState c = hook_state(10000);
  EXPECT_EQ(hook_time_decision(c, two.shared), 100000u);
  // ... and after one, c is multiplied by five (0.9 * 5 * 1.0 * target = 4500).
  c.ponderhit_received = true;
  c.elapsed = 4499;
  EXPECT_EQ(hook_time_decision(c, two.shared), 100000u);
  c.elapsed = 4500;
  EXPECT_EQ(hook_time_decision(c, two.shared), 0u);

  // The own slot searching another move (a fail-high re-search) is a disagreement too.
  View own;
  own.slots[0] = {E2E4, D2D4, 20, 12};
  HookTimeState d = hook_state(10000);
  EXPECT_EQ(hook_time_decision(d, own.shared), 100000u);
}

}  // namespace
