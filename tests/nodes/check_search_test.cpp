// The in-check node searches: mate scores, the singular hash move, reduced late evasions, the
// take-back skip, the material extension, futility margins, hash stores, and the cases where
// pruning must not turn a node with legal evasions into a mate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "node_fixture.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"

using namespace by_colour;

namespace {

constexpr int E1 = 4, G1 = 6, H1 = 7, E3 = 20, F3 = 21;

// White's only evasion from the knight's check is Kg1.
const char* KNIGHT_CHECK_ONE_EVASION = "k7/8/8/8/8/8/5nPP/7K w - - 0 1";
// With g2 free the king has two quiet evasions, Kg1 and Kg2.
const char* KNIGHT_CHECK_TWO_EVASIONS = "k7/8/8/8/8/8/5n1P/7K w - - 0 1";

// The rook checks along the fourth rank; the king has six quiet moves.
const char* ROOK_CHECK_SIX_EVASIONS = "k7/8/8/8/r3K3/8/8/8 w - - 0 1";

// Sets up `fen` and returns the record of the node `plies` plies below the root, where the side to move of the FEN is again to move. The
// node's static evaluation is the root's, as if nothing had happened on the way.
PlyRecord* node_after(const char* fen, int plies) {
  PlyRecord* root = node_search_setup(fen);
  if (!root) return nullptr;
  PlyRecord* node = node_at(plies);
  node->static_eval = root->static_eval;
  node->positional = root->positional;
  node->estimated = root->estimated;
  return node;
}

uint64_t key_after(Move m) {
  UndoRecord undo;
  make_move<WHITE>(m, &undo);
  const uint64_t key = position.key;
  unmake_move<WHITE>(m, &undo);
  return key;
}

Move white_move(int from, int to) {
  Move list[EVASION_LIST_SIZE];
  gen_evasions<WHITE>(list, ~0ULL, 0, 1);
  for (Move* m = list; *m; m++)
    if (move_from(*m) == from && move_to(*m) == to) return *m;
  return 0;
}

// White's evasions in the order the searches take them (largest word first), without marks.
std::vector<Move> evasions_in_search_order() {
  Move list[EVASION_LIST_SIZE];
  gen_evasions<WHITE>(list, ~0ULL, 0, 0);
  std::vector<Move> moves(list, list + count_moves(list));
  std::sort(moves.rbegin(), moves.rend());
  return moves;
}

struct StoredEntry {
  bool found;
  HashEntry entry;
};
StoredEntry stored_entry(uint64_t key) {
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (e && hash_entry_matches(e, key)) return {true, e};
  }
  return {false, 0};
}

// White moves made while `search` runs (only White's makes count down the node hook).
int white_makes(const std::function<void()>& search) {
  node_countdown = int64_t(1) << 40;
  search();
  return int(int64_t(1) << 40) - int(node_countdown);
}

}  // namespace

TEST(CheckSearch, NoEvasionScoresMateAtTheNodesPly) {
  // Back-rank mates of either colour; the node sits at ply index 3, mated there scores -8158.
  struct Case {
    const char* fen;
    int depth;
  };
  const Case cases[] = {
      {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", 6},  {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", 20},
      {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", 2},  {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", 0},
      {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", -7}, {"R6k/6pp/8/8/8/8/8/K7 b - - 0 1", 6},
      {"R6k/6pp/8/8/8/8/8/K7 b - - 0 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " depth " << c.depth);
    PlyRecord* node = node_after(c.fen, 2);
    ASSERT_NE(node, nullptr);
    const bool white = side_to_move == WHITE;
    int score;
    if (c.depth >= 6)
      score = white ? search_check_w(0, c.depth, node, 0, NODE_CUT, 2, 0) : search_check_b(0, c.depth, node, 0, NODE_CUT, 2, 0);
    else
      score = white ? search_check_shallow_w(0, c.depth, node, 0) : search_check_shallow_b(0, c.depth, node, 0);
    EXPECT_EQ(score, 3 - MATE_VALUE);
  }
}

TEST(CheckSearch, PrunedEvasionsNeverReportMate) {
  // White's only replies to Ra1+ put the queen on c1, e1 or g1, where the rook wins it: every
  // evasion fails its exchange test, yet the queen for the rook leaves White far ahead.
  const char* fen = "7k/8/2PPPP2/8/8/4Q3/6PP/r6K w - - 0 1";
  PlyRecord* node = node_after(fen, 2);
  ASSERT_NE(node, nullptr);
  for (const Move m : evasions_in_search_order()) {
    EXPECT_FALSE(see_gate<WHITE>(move_to(m), position.occupied & ~square_bit(move_from(m)), ~0ULL,
                                 (int)(m & MOVE_VALUE_MASK)))
        << move_text(m);
  }
  for (int depth : {6, 8, 10}) {
    node_after(fen, 2);
    EXPECT_GT(search_check_w(0, depth, node, 0, NODE_CUT, 2, 0), -MATE_THRESHOLD) << "depth " << depth;
  }
  for (int depth : {5, 2, 0, -3}) {
    node_after(fen, 2);
    EXPECT_GT(search_check_shallow_w(0, depth, node, 0), -MATE_THRESHOLD) << "depth " << depth;
  }
  // The shallow search's hash move Qe1 is mated at once (Rxe1); the other two evasions are
  // pruned, which leaves the node failing low on its estimate, not mated.
  node_after(fen, 2);
  store_hash_lower(position.key, (uint32_t)make_square_move(E3, E1), 1, -300 + HASH_SCORE_BIAS);
  EXPECT_GT(search_check_shallow_w(0, 2, node, 0), -MATE_THRESHOLD);
}

TEST(CheckSearch, SingularHashMoveIsExtended) {
  // Kg1, the only evasion, is the hash move: its exclusion search finds nothing, so it is singular.
  // The child's own record shows the depth it was searched with (an exact entry ends it at once).
  struct Case {
    int plies;                  // the node's ply index is plies + 1
    uint32_t flags;
    int parent_step;
    int depth;
    bool two_back_singular;     // the record two plies back holds a singular mark
    int child_depth;
    int extension;
  };
  const Case cases[] = {
      {2, NODE_CUT, 2, 20, false, 22, 3},                  // near the root: parent step + 2
      {2, NODE_CUT, 0, 20, false, 20, 3},                  // no parent step: x = 2
      {4, NODE_CUT, 2, 20, false, 20, 3},                  // ply 5 without a singular grandparent
      {4, NODE_CUT, 2, 20, true, 22, 3},                   // ply 5 after a singular reply
      {6, NODE_CUT, 2, 20, true, 20, 3},                   // ply 7: x = 2 whatever came before
      {2, 0, 2, 20, false, 18, 1},                         // expected all node: no test
      {2, NODE_CUT, 2, 17, false, 15, 1},                  // too shallow for the test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ply " << c.plies + 1 << " flags " << c.flags << " step " << c.parent_step
                                    << " depth " << c.depth);
    PlyRecord* node = node_after(KNIGHT_CHECK_ONE_EVASION, c.plies);
    ASSERT_NE(node, nullptr);
    material_phase = 0;
    const Move kg1 = white_move(H1, G1);
    ASSERT_NE(kg1, 0u);
    (node - 2)->extension = c.two_back_singular ? 3 : 1;
    store_hash_lower(position.key, (uint32_t)kg1, 4, -200 + HASH_SCORE_BIAS);
    store_hash_exact(key_after(kg1), 0, HASH_MAX_DEPTH, 0 + HASH_SCORE_BIAS);
    const int score = search_check_w(0, c.depth, node, 0, c.flags, c.parent_step, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ((node + 1)->depth, c.child_depth);
    EXPECT_EQ(node->extension, c.extension);
  }
}

// Puts an exact entry of depth `entry_depth` and score `score` (the child's view) on the child
// of evasion m: it ends a child search of at most that depth at once.
static void settle_child(Move m, int entry_depth, int score) {
  store_hash_exact(key_after(m), 0, entry_depth, score + HASH_SCORE_BIAS);
}

TEST(CheckSearch, LateEvasionsAreReducedAtExpectedCutNodes) {
  // A rook check with five quiet king moves; no hash move, so the first evasion goes at full
  // depth 10, the second first at 12 - 2 - 4 = 6 and the third at 12 - 2 - 6 = 4. Each child
  // holds an exact entry just deep enough for its expected depth and scores badly for White, so
  // the node ends with the best of them; one half ply less in the entry lets a real search in.
  const char* fen = ROOK_CHECK_SIX_EVASIONS;
  const int expected_depth[3] = {10, 6, 4};
  for (int shallower = -1; shallower < 3; shallower++) {
    SCOPED_TRACE(testing::Message() << "entry one short for evasion " << shallower);
    PlyRecord* node = node_after(fen, 2);
    ASSERT_NE(node, nullptr);
    material_phase = 0;
    const std::vector<Move> order = evasions_in_search_order();
    ASSERT_GE(order.size(), 4u);
    for (size_t i = 0; i < order.size(); i++) {
      const int depth = i < 3 ? expected_depth[i] : 4;
      settle_child(order[i], depth - (int(i) == shallower ? 1 : 0), 2000 + int(i));
    }
    const int score = search_check_w(0, 12, node, 0, NODE_CUT, 2, 0);
    if (shallower < 0) EXPECT_EQ(score, -2000);
    else EXPECT_GT(score, -1000);
  }
}

TEST(CheckSearch, ReducedFailHighIsSearchedAgainAtFullDepth) {
  // The second evasion's child fails low for Black at its reduced depth 6; with an entry good
  // for depth 10 the full-depth search agrees and the node fails high with the entry's score,
  // with one half ply less the full-depth search is a real one.
  const char* fen = ROOK_CHECK_SIX_EVASIONS;
  for (int entry_depth : {10, 9}) {
    SCOPED_TRACE(testing::Message() << "entry depth " << entry_depth);
    PlyRecord* node = node_after(fen, 2);
    ASSERT_NE(node, nullptr);
    material_phase = 0;
    const std::vector<Move> order = evasions_in_search_order();
    settle_child(order[0], HASH_MAX_DEPTH, 2000);
    settle_child(order[1], entry_depth, -2001);
    const int score = search_check_w(0, 12, node, 0, NODE_CUT, 2, 0);
    if (entry_depth == 10) EXPECT_EQ(score, 2001);
    else EXPECT_NE(score, 2001);
  }
}

TEST(CheckSearch, MaterialPhaseExtendsFullDepthChildren) {
  // Depth 10 at an expected all node: no reduction, every evasion goes at depth 8 + e.
  const char* fen = ROOK_CHECK_SIX_EVASIONS;
  for (int phase : {1, 2, 3}) {
    for (int shortfall : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "phase " << phase << " entry " << shortfall << " short");
      PlyRecord* node = node_after(fen, 2);
      ASSERT_NE(node, nullptr);
      material_phase = phase;
      const int child_depth = 8 + phase / 2;
      for (const Move m : evasions_in_search_order()) settle_child(m, child_depth - shortfall, 2000);
      const int score = search_check_w(0, 10, node, 0, 0, 2, 0);
      if (shortfall == 0) EXPECT_EQ(score, -2000);
      else EXPECT_GT(score, -1000);
    }
  }
}

TEST(CheckSearch, TakeBackEvasionIsSkippedAboveZero) {
  // Kg1 takes back White's last move Kg1-h1: at beta 5 after two reversible plies it is not
  // searched and the node, which has no other evasion, scores 0 rather than mate.
  struct Case {
    int beta;
    int halfmove_clock;
    bool skipped;
  };
  const Case cases[] = {{5, 2, true}, {5, 1, false}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " clock " << c.halfmove_clock);
    PlyRecord* node = node_after(KNIGHT_CHECK_ONE_EVASION, 2);
    ASSERT_NE(node, nullptr);
    position.halfmove_clock = c.halfmove_clock;
    (node - 2)->move = make_square_move(G1, H1) | 0x230100;  // the king's quiet move g1-h1
    int score = 1;
    const int makes = white_makes([&] { score = search_check_w(c.beta, 8, node, 0, 0, 2, 0); });
    EXPECT_EQ(makes == 0, c.skipped);
    if (c.skipped) {
      EXPECT_EQ(score, 0);
    }
  }
}

TEST(CheckShallowSearch, MaterialPhaseExtendsChecksAndQuietEvasions) {
  // An exact entry of depth 1 on the child ends a child search of depth 1 (and any quiescence
  // search) with its score, but not one of depth 2.
  struct Case {
    const char* fen;
    int from, to;
    int depth;
    int phase;
    bool child_ends_on_entry;
  };
  // Ng1 blocks the rook's check and checks the king on e2 itself.
  const char* knight_blocks_with_check = "8/8/8/8/8/5N2/4k1PP/r6K w - - 0 1";
  const Case cases[] = {
      {KNIGHT_CHECK_ONE_EVASION, H1, G1, 3, 2, false},  // depth 3 - 2 + 1: shallow scout at 2
      {KNIGHT_CHECK_ONE_EVASION, H1, G1, 3, 1, true},   // quiescence
      {knight_blocks_with_check, F3, G1, 2, 1, true},   // the check goes on at depth 1
      {knight_blocks_with_check, F3, G1, 2, 2, false},  // the check keeps depth 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " phase " << c.phase);
    PlyRecord* node = node_after(c.fen, 2);
    ASSERT_NE(node, nullptr);
    material_phase = c.phase;
    const Move m = white_move(c.from, c.to);
    ASSERT_NE(m, 0u);
    settle_child(m, 1, -777);
    const int score = search_check_shallow_w(node->static_eval - 100, c.depth, node, 0);
    if (c.child_ends_on_entry) EXPECT_EQ(score, 777);
    else EXPECT_NE(score, 777);
  }
}

TEST(CheckShallowSearch, FailedLowHashMoveScoreReplacesTheEstimateStart) {
  // Kg1, the only evasion, is the hash move; its quiescence child ends on an exact entry. A
  // searched score below the estimate-based start (e0 - 25) is the node's score, only a mated
  // one leaves the start in place, since the evasions after the hash move may be pruned.
  struct Case {
    int below_estimate;  // the hash move's score is e0 - below_estimate, or mated when 0
    bool mated;
  };
  const Case cases[] = {{500, false}, {26, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "below estimate " << c.below_estimate);
    PlyRecord* node = node_after(KNIGHT_CHECK_ONE_EVASION, 2);
    ASSERT_NE(node, nullptr);
    material_phase = 0;
    const int e0 = node->static_eval;
    const Move kg1 = white_move(H1, G1);
    ASSERT_NE(kg1, 0u);
    store_hash_lower(position.key, (uint32_t)kg1, 1, e0 - 200 + HASH_SCORE_BIAS);
    const int s = c.mated ? 4 - MATE_VALUE : e0 - c.below_estimate;
    settle_child(kg1, 1, -s);
    const int score = search_check_shallow_w(e0 + 100, 2, node, 0);
    EXPECT_EQ(score, c.mated ? e0 - 25 : s);
  }
}

TEST(CheckShallowSearch, StoresAtLeastDepthTwoForFailHighsAndOneForFailLows) {
  struct Case {
    int depth;
    int beta;
    bool lower;
    int stored_depth;
  };
  const Case cases[] = {{1, -5000, true, 2}, {0, -5000, true, 2}, {0, 5000, false, 1},
                        {-4, 5000, false, 1}, {4, 5000, false, 4}, {3, -5000, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " beta " << c.beta);
    PlyRecord* node = node_after(KNIGHT_CHECK_TWO_EVASIONS, 2);
    ASSERT_NE(node, nullptr);
    const int score = search_check_shallow_w(c.beta, c.depth, node, 0);
    EXPECT_EQ(score >= c.beta, c.lower);
    const StoredEntry s = stored_entry(position.key);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(hash_entry_is_lower(s.entry), c.lower);
    EXPECT_EQ(hash_entry_depth(s.entry), c.stored_depth);
  }
}

TEST(CheckSearch, StoresMarkedBoundsAtItsDepth) {
  struct Case {
    int beta;
    uint32_t flags;
    bool lower;
    bool marked;
  };
  // A fail high is marked at an expected all node, a fail low at an expected cut node.
  const Case cases[] = {{-5000, 0, true, true}, {-5000, NODE_CUT, true, false},
                        {5000, NODE_CUT, false, true}, {5000, 0, false, false},
                        {5000, NODE_CUT | NODE_NEUTRAL, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " flags " << c.flags);
    PlyRecord* node = node_after(KNIGHT_CHECK_TWO_EVASIONS, 2);
    ASSERT_NE(node, nullptr);
    search_check_w(c.beta, 7, node, 0, c.flags, 2, 0);
    const StoredEntry s = stored_entry(position.key);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(hash_entry_is_lower(s.entry), c.lower);
    EXPECT_EQ(hash_entry_is_marked(s.entry), c.marked);
    EXPECT_EQ(hash_entry_depth(s.entry), 7);
  }
}

TEST(CheckShallowSearch, QuietEvasionsArePrunedByFutility) {
  // Two quiet king moves at depth 2, both with gain g, against beta = e0 + 100: the first is
  // searched when 30 + g + e0 - 5 >= beta, the second when 22 + g + e0 - 5 >= beta. Their
  // children fail high at once on the estimate, so the White makes count the searched moves.
  // Depth 1 and depth -3 (read with the row of depth 0) have the same first margins.
  struct Case {
    int depth;
    int gain;
    int searched;
  };
  const Case cases[] = {{2, 74, 0}, {2, 75, 1}, {2, 82, 1}, {2, 83, 2}, {1, 83, 2}, {-3, 74, 0}, {-3, 75, 1}, {-3, 83, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " gain " << c.gain);
    PlyRecord* node = node_after(KNIGHT_CHECK_TWO_EVASIONS, 2);
    ASSERT_NE(node, nullptr);
    material_phase = 0;
    for (const Move m : evasions_in_search_order()) gain_table_w[m & 0xfcff] = (int8_t)std::min(c.gain, 127);
    const int beta = node->static_eval + 100;
    const int makes = white_makes([&] { search_check_shallow_w(beta, c.depth, node, 0); });
    EXPECT_EQ(makes, c.searched);
  }
}

TEST(CheckSearch, PlyLimitsEndChainsOfChecks) {
  // A mated node deep in the ply stack: the deep search stops beyond ply index 200, the shallow
  // one, which chains of checks reach without losing depth, at the hard stop of the ply stack.
  struct Case {
    int ply;
    bool shallow;
    int score;
  };
  const Case cases[] = {{199, false, 199 - MATE_VALUE}, {201, false, 0}, {249, true, 249 - MATE_VALUE},
                        {HARD_PLY_LIMIT + 1, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ply " << c.ply);
    PlyRecord* node = node_after("k7/8/8/8/8/8/6PP/r6K w - - 0 1", c.ply - 1);
    ASSERT_NE(node, nullptr);
    const int score = c.shallow ? search_check_shallow_w(0, 2, node, 0) : search_check_w(0, 8, node, 0, 0, 2, 0);
    EXPECT_EQ(score, c.score);
  }
}

TEST(CheckSearch, LowerBoundWithoutMoveEndsANodeThatMayNotNullMove) {
  // The zero-window searches take a lower bound without a move only where they may make a null
  // move; an in-check node makes none, so the ban has no say there.
  PlyRecord* node = node_after(KNIGHT_CHECK_TWO_EVASIONS, 2);
  ASSERT_NE(node, nullptr);
  store_hash_lower(position.key, 0, 8, 345 + HASH_SCORE_BIAS);
  EXPECT_EQ(search_check_w(100, 8, node, 0, NODE_CUT | NODE_NO_NULL, 2, 0), 345);
}
