// The main move failing low at depth 8 or more: its line is walked from the hash table as every
// line is, each ply evaluated and learned from, whether the HTML log is open or not; the log
// only adds its row and changes nothing in the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/html_log.h"
#include "frontend/info.h"
#include "frontend/startup.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "position/move.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/phase_settings.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"
#include "search/root_search.h"

using namespace by_colour;

namespace {

// After 1.e4 e5 2.Nf3 Nc6, White's main move 3.Bb5 is shown at +3.20; the window starts at
// +3.00, far above what the move is worth, so it fails low.
constexpr const char* FEN = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
constexpr const char* MAIN_MOVE = "f1b5";
constexpr int DEPTH = 12;  // internal half plies: shown depth 3
constexpr int ALPHA = 300, BETA = 340;

// What a search leaves behind that the next search reads: the learned tables and the count.
struct Learned {
  std::vector<int8_t> gains_w, gains_b;
  std::vector<int16_t> captures_w, captures_b;
  int64_t countdown;
  bool operator==(const Learned&) const = default;
};

Learned learned() {
  Learned l;
  l.gains_w.assign(gain_table_w, gain_table_w + 65536);
  l.gains_b.assign(gain_table_b, gain_table_b + 65536);
  l.captures_w.assign(&capture_gain_w[0][0], &capture_gain_w[0][0] + 8 * 64);
  l.captures_b.assign(&capture_gain_b[0][0], &capture_gain_b[0][0] + 8 * 64);
  l.countdown = node_countdown;
  return l;
}

// A new game on FEN, the root record evaluated as the driver does, and the main move as the
// one root line, shown at an earlier depth with a score above the window.
Move set_up() {
  static const bool allocated = hash_memory_allocate(1);
  EXPECT_TRUE(allocated);
  EXPECT_TRUE(parse_fen(FEN));
  new_game();
  select_phase_masks();
  std::memset(ply_stack, 0, sizeof(PlyRecord) * PLY_STACK_SIZE);
  for (int i = 0; i < PLY_STACK_SIZE; i++) {
    ply_stack[i].side = (i & 1) ? WHITE : BLACK;
    ply_stack[i].sign = (i & 1) ? 1 : -1;
    ply_stack[i].neg_sign = -ply_stack[i].sign;
  }
  ply_stack[1].static_eval = evaluate_for<WHITE>(&ply_stack[1]);
  learn_gain<WHITE>(&ply_stack[1]);
  node_countdown = 4096;  // far from the node hook
  node_batches = 1;
  start_ticks = tick_count();
  const Move m = parse_move_plain(MAIN_MOVE, true);
  std::memset(root_moves, 0, sizeof root_moves);
  root_moves[0].move = m;
  root_moves[0].depth = DEPTH - 2;
  root_moves[0].score = ALPHA + 20;
  return m;
}

// The root search of the main move alone, as the root search runs it, without its bookkeeping.
int search_main_move_alone(Move m) {
  UndoRecord undo;
  ply_stack[1].move = m;
  make_move<WHITE>(m, &undo);
  const bool check = king_attacked<BLACK>();
  root_pv_ply = 256;
  const int e = -search_pv<BLACK>(-BETA, -ALPHA, DEPTH - (check ? 1 : 2), check, &ply_stack[2], 3);
  unmake_move<WHITE>(m, &undo);
  return e;
}

TEST(FailedLowWalk, LearnsAlongTheLineWithTheLogClosedOrOpen) {
  // Expected: the move's search, then the walk of its line (30 moves, the first one included).
  Move m = set_up();
  ASSERT_LE(search_main_move_alone(m), ALPHA) << "the fixture must fail low";
  const Learned search_only = learned();
  const std::string line = build_pv_text(WHITE, m, &ply_stack[1], 30, 14, true, nullptr, false, true);
  ASSERT_GE(std::count(line.begin(), line.end(), ' '), 1) << "a line of more than one move: " << line;
  const Learned with_walk = learned();
  ASSERT_NE(with_walk, search_only) << "the walk of this line learns something";

  for (const bool log_open : {false, true}) {
    SCOPED_TRACE(log_open ? "log open" : "log closed");
    m = set_up();
    FILE* log = log_open ? std::tmpfile() : nullptr;
    html_log = log;
    EXPECT_EQ(search_root<WHITE>(ALPHA, BETA, DEPTH), ALPHA);
    html_log = nullptr;
    if (log) std::fclose(log);
    EXPECT_TRUE(learned() == with_walk) << "the tables and the count are those of the search and the walk";
    EXPECT_EQ(root_moves[0].score, ALPHA + 20) << "the record stays as it was";
    // Only the log gets the failed-low row.
    EXPECT_EQ(html_failed_row[0] != 0, log_open);
  }
}

}  // namespace
