// The scout search (zero-window nodes not in check, 6 to 11 half plies): its depth and pruning
// rules, and whole nodes whose children are steered through the hash table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "node_fixture.h"
#include "position/make_move.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/hash_table.h"
#include "search/move_tables.h"
#include "search/node_searches.h"
#include "search/scout_search.h"
#include "search/zero_window.h"

namespace {

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The entries of a key's bucket that belong to it.
int entries_of(uint64_t key, HashEntry* found) {
  int count = 0;
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(hash_bucket_index(key) + slot);
    if (e && hash_entry_matches(e, key)) found[count++] = e;
  }
  return count;
}

// A hash entry (unmarked, deepest depth) that decides every zero-window search of the position
// `key`: a lower bound at `score` when `lower`, else an upper bound.
void decide_position(uint64_t key, int score, bool lower) {
  const HashEntry e = uint64_t(HASH_MAX_DEPTH) | uint64_t(score + HASH_SCORE_BIAS) << HASH_SCORE_SHIFT |
                      (lower ? HASH_LOWER : HASH_UPPER) | (key & HASH_KEY_MASK);
  hash_word_store(hash_bucket_index(key), e);
}

// Key of the position after the White move `text` from the current position.
uint64_t key_after(const char* text) {
  const Move m = parse_move(text, true);
  UndoRecord undo;
  make_move_light_w(m, &undo);
  const uint64_t key = position.key;
  unmake_move_w(m, &undo);
  return key;
}

const char* START_MOVES[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                             "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

}  // namespace

TEST(ScoutRules, NullMoveReplyDepth) {
  const struct {
    int depth, above_beta, reply;
  } cases[] = {
      {11, 150, 0},  // 11 - 3 = 8: quiescence
      {11, 10, 3},   // 11 - 0 - 8
      {11, 30, 2},
      {9, 0, 2},     // 9 - 8 = 1, raised to 2
      {8, 0, 0},
      {6, 200, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scout_null_reply_depth(c.depth, 100 + c.above_beta, 100), c.reply) << c.depth << " " << c.above_beta;
}

TEST(ScoutRules, LateMoveReduction) {
  const struct {
    int depth, searched;
    bool cut;
    int red;
  } cases[] = {
      {8, 4, false, 1}, {8, 6, false, 1}, {8, 7, false, 2},   // base 2 at depth 8, one less up to n = 6
      {8, 11, false, 2}, {8, 12, false, 3},                   // one more from n = 2 * (14 - 8)
      {9, 4, false, 2}, {9, 16, false, 4},                    // base 3, one more from 2 * (17 - 9)
      {6, 0, true, 5}, {8, 7, true, 6}, {9, 7, true, 7},      // expected cut: base 6 and 7
      {11, 12, true, 8},                                      // 2 * (17 - 11) = 12
  };
  for (const auto& c : cases)
    EXPECT_EQ(scout_late_move_reduction(c.depth, c.searched, c.cut), c.red) << c.depth << " " << c.searched;
}

TEST(ScoutRules, HistoryMoveCountAndFutilityPruning) {
  PlyRecord* record = node_search_setup(START);
  ASSERT_NE(record, nullptr);
  record->static_eval = 0;
  record->recapture_mask = 0;  // no exchange tests here
  const Move g1f3 = QUIET_KNIGHT ^ make_square_move(6, 21);
  auto keyed = [&](unsigned key) { return g1f3 | Move(key) << 32; };
  gain_table_w[g1f3 & 0xfcff] = 0;
  const int beta = -1000;  // futility never applies below
  // History: the key band above 2048 at depth 10 (300 wide) and depth 11 (100 wide).
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(2100), 10, 0, 0, record, beta));
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(2100), 11, 0, 0, record, beta));
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(2347), 10, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2348), 10, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2148), 11, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2400), 10, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2047), 10, 0, 0, record, beta));  // below the band: never
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(0), 6, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2100) | MOVE_CHECK, 10, 0, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(2100) | 1ULL << 30, 10, 0, 0, record, beta));  // killer mark
  // Move count: more than 2 * depth + 4 quiet moves searched.
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000), 6, 16, 0, record, beta));
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(5000), 6, 17, 0, record, beta));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000) | 1ULL << 49, 6, 17, 0, record, beta));
  // Futility at depth 6: the first four quiet moves are kept by the 3000 margin, later ones need
  // static_eval + gain - 17 to reach beta.
  gain_table_w[g1f3 & 0xfcff] = 10;
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000), 6, 3, 0, record, 100));
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(5000), 6, 4, 0, record, 0));       // 0 + 10 - 17 < 0
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000), 6, 4, 0, record, -7));     // -7 is reached
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(5000), 6, 4, 0, record, -6));
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000) | MOVE_CHECK, 6, 4, 0, record, 0));
  // Depth and count beyond the table (an extension can hand such a node over) read its last
  // row and column.
  EXPECT_TRUE(scout_prunes<WHITE>(keyed(5000), 13, 500, 0, record, 66));  // 55 + 10 < 66
  EXPECT_FALSE(scout_prunes<WHITE>(keyed(5000), 13, 30, 0, record, 65));
}

TEST(ScoutNode, TacticalOnlyNodeWithoutCapturesFailsLowAndStoresAnUpperBound) {
  // Far below beta the start position has no capture or check to search.
  for (uint32_t flags : {NODE_CUT, 0u}) {
    PlyRecord* root = node_search_setup(START);
    ASSERT_NE(root, nullptr);
    const uint64_t key = position.key;
    EXPECT_EQ(search_scout_w(1000, 6, root, 0, flags, 2, 0), 999);
    HashEntry found[4];
    ASSERT_EQ(entries_of(key, found), 1);
    EXPECT_TRUE(hash_entry_is_upper(found[0]) && !hash_entry_is_lower(found[0]));
    EXPECT_EQ(hash_entry_score(found[0]), 999);
    EXPECT_EQ(hash_entry_depth(found[0]), 6);
    EXPECT_EQ(hash_entry_is_marked(found[0]), flags == NODE_CUT);  // marked at an expected cut node
    EXPECT_EQ(position.key, key);
  }
}

TEST(ScoutNode, StalemateIsADrawButPrunedMovesAreNoStalemate) {
  // White to move is stalemated: no move to search at a full node gives the draw, 0 ≥ beta.
  PlyRecord* root = node_search_setup("7k/8/8/8/8/8/5q2/7K w - - 0 1");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(search_scout_w(root->static_eval, 6, root, 0, 0, 2, 0), 0);

  // White has only king moves, and a history that puts them all in the pruned band: nothing is
  // searched, yet the node has moves. It fails low and stores nothing, whatever the sign of beta.
  for (const char* fen : {"7k/8/8/p7/P7/8/8/7K w - - 0 1", "7k/8/8/p7/P7/8/8/7K b - - 0 1"}) {
    root = node_search_setup(fen);
    ASSERT_NE(root, nullptr);
    std::memset(history_w, 0, sizeof history_w);
    std::memset(history_b, 0, sizeof history_b);
    const uint64_t key = position.key;
    const int beta = std::min(0, root->static_eval + 50);
    const int score = side_to_move == WHITE ? search_scout_w(beta, 6, root, 0, 0, 2, 0)
                                            : search_scout_b(beta, 6, root, 0, 0, 2, 0);
    EXPECT_EQ(score, beta - 1) << fen;
    HashEntry found[4];
    EXPECT_EQ(entries_of(key, found), 0) << fen;
  }
}

TEST(ScoutNode, HashEntriesEndTheNodeByTheirRules) {
  PlyRecord* root = node_search_setup(START);
  ASSERT_NE(root, nullptr);
  const uint64_t key = position.key;
  // A lower bound without a move ends the node, but not when the node may not make a null move.
  decide_position(key, 777, true);
  EXPECT_EQ(search_scout_w(100, 8, root, 0, NODE_CUT, 2, 0), 777);
  EXPECT_NE(search_scout_w(100, 8, root, 0, NODE_CUT | NODE_NO_NULL, 2, 0), 777);
  // A node with an excluded move probes other entries.
  clear_hash_table();
  decide_position(key, 777, true);
  EXPECT_NE(search_scout_w(100, 8, root, uint32_t(make_square_move(12, 28)), NODE_CUT, 2, 0), 777);
}

TEST(ScoutNode, RepetitionAndFiftyMovesEndTheNodeBeforeTheProbe) {
  PlyRecord* root = node_search_setup("7k/8/8/8/8/8/8/R6K w - - 0 1");
  ASSERT_NE(root, nullptr);
  decide_position(position.key, 500, true);
  EXPECT_EQ(search_scout_w(100, 8, root, 0, 0, 2, 0), 500);
  position.history_count = 10;
  position.halfmove_clock = 4;
  position.key_history[6] = position.key;  // four plies back
  EXPECT_EQ(search_scout_w(100, 8, root, 0, 0, 2, 0), 0);
  position.key_history[6] = 0;
  position.halfmove_clock = 100;
  EXPECT_EQ(search_scout_w(100, 8, root, 0, 0, 2, 0), 0);
}

// Every child of the start position fails high for Black through the hash table except after
// g1f3, whose child fails low; g1f3 has the lowest history, so it comes last of the quiet moves.
// The depth of the last search of the child record tells which searches the move got.
TEST(ScoutNode, LateFailHighIsSearchedAgainExtendedAtExpectedCutNodes) {
  const struct {
    uint32_t flags;
    int child_depth;
  } cases[] = {
      {NODE_CUT, 10},                          // re-searched at depth + 2
      {NODE_CUT | 3 * NODE_EXT_UNIT, 8},       // three on the path: at the node's own depth
      {0, 6},                                  // expected all node: only the full-depth search
  };
  for (const auto& c : cases) {
    PlyRecord* root = node_search_setup(START);
    ASSERT_NE(root, nullptr);
    for (const char* text : START_MOVES) {
      const Move m = parse_move(text, true);
      history_w[0][m & 0x3ff] = history_w[1][m & 0x3ff] = std::strcmp(text, "g1f3") ? 9000 : 3000;
      gain_table_w[m & 0xfcff] = 0;
      decide_position(key_after(text), std::strcmp(text, "g1f3") ? 50 : -50, std::strcmp(text, "g1f3") != 0);
    }
    const int beta = root->static_eval + 1;  // a full node, no null move, no internal deepening
    const int score = search_scout_w(beta, 8, root, 0, c.flags, 2, 0);
    EXPECT_EQ(score, 50) << c.flags;
    EXPECT_EQ(node_at(1)->depth, c.child_depth) << c.flags;
    HashEntry found[4];
    ASSERT_EQ(entries_of(position.key, found), 1);
    EXPECT_TRUE(same_move(hash_entry_move(found[0]), make_square_move(6, 21)));
    EXPECT_EQ(hash_entry_is_marked(found[0]), c.flags == 0);  // fail high marked at an expected all node
  }
}

TEST(ScoutNode, NullMoveFailHighStoresALowerBoundOnlyWithoutHashMove) {
  // A queen up: passing still keeps White far above beta.
  const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
  PlyRecord* root = node_search_setup(fen);
  ASSERT_NE(root, nullptr);
  const uint64_t key = position.key;
  const int score = search_scout_w(100, 8, root, 0, 0, 2, 0);
  EXPECT_GE(score, 100);
  HashEntry found[4];
  ASSERT_EQ(entries_of(key, found), 1);
  EXPECT_TRUE(hash_entry_is_lower(found[0]) && !hash_entry_is_upper(found[0]));
  EXPECT_EQ(hash_entry_move(found[0]), 0u);
  EXPECT_EQ(hash_entry_depth(found[0]), 8);
  EXPECT_EQ(hash_entry_score(found[0]), score);
  EXPECT_TRUE(hash_entry_is_marked(found[0]));  // stored at an expected all node

  // With a hash move (from a shallow upper bound, too shallow to forbid the null move) the node
  // returns the null move's score and stores nothing.
  root = node_search_setup(fen);
  const HashEntry planted = uint64_t(2) | uint64_t(11) << HASH_TO_SHIFT | uint64_t(3) << HASH_FROM_SHIFT |
                            uint64_t(-500 + HASH_SCORE_BIAS) << HASH_SCORE_SHIFT | HASH_UPPER | (key & HASH_KEY_MASK);
  hash_word_store(hash_bucket_index(key), planted);
  EXPECT_EQ(search_scout_w(100, 8, root, 0, 0, 2, 0), score);
  ASSERT_EQ(entries_of(key, found), 1);
  EXPECT_EQ(found[0], planted);
}

TEST(ScoutNode, HardPlyStopNearTheEndOfThePlyStack) {
  ASSERT_NE(node_search_setup(START), nullptr);
  const uint64_t key = position.key;
  EXPECT_EQ(search_scout_w(100, 8, &ply_stack[HARD_PLY_LIMIT], 0, NODE_CUT, 2, 0), 0);
  HashEntry found[4];
  EXPECT_EQ(entries_of(key, found), 0);
}
