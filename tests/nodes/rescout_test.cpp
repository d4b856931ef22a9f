// The re-search called directly: its hand-over to quiescence, the hash entries that end it,
// its ply guard, check evasions, the second look at failing-high children, the node where
// every move fails low, and pruning that must never fake a mate or a stalemate.
#include <gtest/gtest.h>

#include "../position/position_test_util.h"
#include "node_fixture.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"
#include "search/zero_window.h"

namespace {

// Open game, material level, White to move.
constexpr const char* OPEN_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
// Marks a record's static evaluation as not yet computed: a node that ends in its hash probe
// returns before it evaluates.
constexpr int UNEVALUATED = 12345;
// Marks a record's depth as not written by any search that set up the node.
constexpr int UNTOUCHED_DEPTH = -99;

int rescout(int beta, int depth, PlyRecord* record, bool in_check = false, int credit = 0) {
  return side_to_move == WHITE ? search_rescout_w(beta, depth, in_check, record, credit)
                               : search_rescout_b(beta, depth, in_check, record, credit);
}

// The entry of `key` with the given stored depth.
bool stored_entry(uint64_t key, int depth, HashEntry* found) {
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (hash_entry_matches(e, key) && hash_entry_depth(e) == depth) {
      *found = e;
      return true;
    }
  }
  return false;
}

TEST(Rescout, DepthOneOrLessIsThePvQuiescenceOnTheWindowBelowBeta) {
  struct Case {
    const char* fen;
    bool in_check;
  };
  const Case cases[] = {
      // Pieces hang on both sides: the quiescence result moves with the window.
      {"r3k2r/ppp2ppp/2n5/3qp3/3nP3/2N2N2/PPP2PPP/R2QK2R w KQkq - 0 1", false},
      {"r3k2r/ppp2ppp/2n5/3qp3/3nP3/2N2N2/PPP2PPP/R2QK2R b KQkq - 0 1", false},
      // In check from the bishop on b4.
      {"rnbqk1nr/pppp1ppp/8/4p3/1b6/3P4/PPP1PPPP/RNBQKBNR w KQkq - 1 3", true},
  };
  for (const Case& c : cases) {
    for (int depth : {0, 1}) {
      for (int beta : {-400, -30, 0, 25, 350}) {
        SCOPED_TRACE(testing::Message() << c.fen << " depth " << depth << " beta " << beta);
        PlyRecord* root = node_search_setup(c.fen);
        ASSERT_NE(root, nullptr);
        const int got = rescout(beta, depth, root, c.in_check);
        root = node_search_setup(c.fen);
        const int want = side_to_move == WHITE
                             ? (c.in_check ? qsearch_pv_check_w : qsearch_pv_w)(beta - 1, beta, 0, root)
                             : (c.in_check ? qsearch_pv_check_b : qsearch_pv_b)(beta - 1, beta, 0, root);
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(Rescout, HashEntriesEndTheNodeByBoundDepthAndMateRange) {
  enum Kind { EXACT, LOWER, UPPER };
  struct Case {
    Kind kind;
    int score, stored_depth, beta, depth;
    bool ends;
  };
  const Case cases[] = {
      // Exact entries of enough depth end the node at any depth ...
      {EXACT, 35, 6, 100, 6, true},
      {EXACT, 35, 5, 100, 6, false},
      // ... unless, from depth 6 on, a mate score would settle beta on its own side of the range.
      {EXACT, 8100, 20, 8050, 6, false},
      {EXACT, 8100, 20, 8200, 6, true},
      {EXACT, 8100, 20, 8050, 5, true},
      {EXACT, 8100, 20, 8200, 5, true},
      {EXACT, -8100, 20, -8050, 6, false},
      {EXACT, -8100, 20, -8200, 6, true},
      {EXACT, -8100, 20, -8050, 5, true},
      // Bounds end only shallow nodes, and only on their side of beta.
      {LOWER, 300, 5, 100, 5, true},
      {LOWER, 300, 6, 100, 6, false},
      {LOWER, 50, 5, 100, 5, false},
      {LOWER, 300, 4, 100, 5, false},
      {UPPER, -300, 5, 100, 5, true},
      {UPPER, -300, 6, 100, 6, false},
      {UPPER, 300, 5, 100, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " score " << c.score << " stored depth "
                                    << c.stored_depth << " beta " << c.beta << " depth " << c.depth);
    PlyRecord* root = node_search_setup(OPEN_GAME);
    ASSERT_NE(root, nullptr);
    const uint64_t key = position.key;
    const int biased = c.score + HASH_SCORE_BIAS;
    if (c.kind == EXACT) store_hash_exact(key, 0, c.stored_depth, biased);
    if (c.kind == LOWER) store_hash_lower(key, 0, c.stored_depth, biased);
    if (c.kind == UPPER) store_hash_upper(key, 0, c.stored_depth, biased);
    root->static_eval = UNEVALUATED;
    const int score = rescout(c.beta, c.depth, root);
    if (c.ends) {
      EXPECT_EQ(score, c.score);
      EXPECT_EQ(root->static_eval, UNEVALUATED);
    } else {
      EXPECT_NE(root->static_eval, UNEVALUATED) << "the node was not searched";
    }
    EXPECT_EQ(position.key, key);
  }
}

TEST(Rescout, NodesBeyondPly200ReturnADraw) {
  // White is a queen up; at depth 2 the children are quiescence nodes, which have no such limit.
  const char* fen = "4k3/8/8/8/8/8/Q7/4K3 w - - 0 1";
  for (int p : {200, 201}) {
    ASSERT_NE(node_search_setup(fen), nullptr);
    PlyRecord* record = &ply_stack[p];
    // The stack carries the side to move at entry p.
    for (int i = 0; i < PLY_STACK_SIZE; i++) {
      const int side = ((i - p) & 1) ? BLACK : WHITE;
      ply_stack[i].side = side;
      ply_stack[i].sign = side == WHITE ? 1 : -1;
      ply_stack[i].neg_sign = -ply_stack[i].sign;
    }
    record->static_eval = UNEVALUATED;
    const int score = rescout(0, 2, record);
    if (p == 200) {
      EXPECT_GT(score, 500);
    } else {
      EXPECT_EQ(score, 0);
      EXPECT_EQ(record->static_eval, UNEVALUATED);
    }
  }
}

TEST(Rescout, SingleEvasionKeepsTheFullDepthWithoutAnExtensionMark) {
  // The rook on e1 checks; only the knight can take it (the king's squares stay covered).
  const char* fen = "k7/pp6/8/8/8/3N4/5PPP/4r1K1 w - - 0 1";
  PlyRecord* root = node_search_setup(fen);
  ASSERT_NE(root, nullptr);
  Move evasions[64];
  gen_evasions_w(evasions, ~0ULL, 0, 0);
  int legal = 0;
  for (Move* m = evasions; *m; m++) legal += move_is_legal<WHITE>(*m);
  ASSERT_EQ(legal, 1);
  ASSERT_EQ(evasions[1], 0u) << "the generator gives more than the one evasion";

  node_at(1)->depth = UNTOUCHED_DEPTH;
  rescout(0, 8, root, true);
  EXPECT_EQ(root->extension, 0);
  // A capture alone would have cost half a ply (depth 7).
  EXPECT_EQ(node_at(1)->depth, 8);
}

TEST(Rescout, FailHighChildrenAreCheckedByTheReSearchFromDepthSix) {
  // Far below beta every move fails high at once: the first child decides. An upper bound
  // above beta keeps internal deepening away without ending the node or giving a hash move.
  for (int depth : {5, 6}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    PlyRecord* root = node_search_setup(OPEN_GAME);
    ASSERT_NE(root, nullptr);
    store_hash_upper(position.key, 0, 40, 0 + HASH_SCORE_BIAS);
    node_at(1)->depth = UNTOUCHED_DEPTH;
    const int beta = -500;
    EXPECT_GE(rescout(beta, depth, root), beta);
    EXPECT_NE(root->move, 0u);
    // The shallow zero-window child leaves the depth field alone; a re-search writes it.
    if (depth == 5) EXPECT_EQ(node_at(1)->depth, UNTOUCHED_DEPTH);
    else EXPECT_GE(node_at(1)->depth, 4);
  }
}

TEST(Rescout, EveryMoveFailingLowStoresAnUpperBoundWithTheBestScore) {
  for (int credit : {0, 1}) {
    PlyRecord* root = node_search_setup(OPEN_GAME);
    ASSERT_NE(root, nullptr);
    const uint64_t key = position.key;
    const int beta = 3000;
    const int score = rescout(beta, 6, root, false, credit);
    EXPECT_LT(score, beta);
    EXPECT_GT(score, -MATE_THRESHOLD);
    EXPECT_EQ(root->move, 0u);
    HashEntry e;
    ASSERT_TRUE(stored_entry(key, 6, &e));
    EXPECT_TRUE(hash_entry_is_upper(e));
    EXPECT_FALSE(hash_entry_is_lower(e));
    EXPECT_EQ(hash_entry_score(e), score);
    EXPECT_EQ(hash_entry_move(e), 0u);
  }
}

TEST(Rescout, PrunedMovesNeverMakeAMateOrAStalemate) {
  // White's king came from g1 to h1 two plies earlier; going back is its only legal move, and
  // the reversal rule would skip it. Black is far ahead, so neither 0 nor a mate is right.
  struct Case {
    const char* fen;
    bool in_check;
  };
  const Case cases[] = {
      {"1q6/8/8/8/8/5k1p/7P/7K w - - 0 40", false},
      {"7r/8/8/8/8/5k2/8/7K w - - 0 40", true},
  };
  for (const Case& c : cases) {
    for (int depth : {2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << c.fen << " depth " << depth);
      ASSERT_NE(node_search_setup(c.fen), nullptr);
      // The node two plies below the root, so that its own earlier move is on the stack.
      PlyRecord* record = node_at(2);
      node_at(0)->move = make_square_move(sq("g1"), sq("h1")) | QUIET_KING;
      position.halfmove_clock = 2;  // the FEN's clock is not read
      node_at(1)->move = 0;
      node_at(1)->static_eval = 0;
      const int score = rescout(1, depth, record, c.in_check);
      EXPECT_LT(score, -300);
      EXPECT_GT(score, -MATE_THRESHOLD);
    }
  }
}

}  // namespace

namespace {

TEST(Rescout, SingularTestRunsOneExclusionSearchTenHalfPliesShallower) {
  // Only the knight's capture of the queen keeps White far ahead: the hash move is singular;
  // with a rook on d1 the queen falls either way and it is not.
  const char* knight_only = "6k1/5ppp/8/3q4/8/2N5/5PPP/6K1 w - - 0 1";
  const char* knight_or_rook = "6k1/5ppp/8/3q4/8/2N5/5PPP/3R2K1 w - - 0 1";
  struct Case {
    const char* fen;
    int depth;
    int exclusion_depth;  // 0: no exclusion search
    int child_depth;      // the hash move's new depth
    bool singular;        // the node's extension mark says so (2)
  };
  const Case cases[] = {
      {knight_only, 15, 0, 14, false},    // no test: a capture costs half a ply
      {knight_only, 16, 6, 16, true},     // singular: full depth
      {knight_only, 26, 16, 26, true},    // still the one narrow test, never a wider one deeper
      {knight_or_rook, 16, 6, 15, false}, // tested, not singular
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " depth " << c.depth);
    PlyRecord* root = node_search_setup(c.fen);
    ASSERT_NE(root, nullptr);
    const Move hm = decode_hash_move_w((unsigned)make_square_move(sq("c3"), sq("d5")));
    ASSERT_NE(hm, 0u);
    // A hash move deep enough to keep internal deepening away.
    store_hash_lower(position.key, (uint32_t)hm, c.depth - 10, 0 + HASH_SCORE_BIAS);
    const uint64_t excluded_key = probe_key<WHITE>((uint32_t)(hm & 0xfc3f));
    node_at(1)->depth = UNTOUCHED_DEPTH;
    const int beta = 150;
    EXPECT_GE(rescout(beta, c.depth, root), beta);
    EXPECT_TRUE(same_move(root->move, hm));
    EXPECT_EQ(node_at(1)->depth, c.child_depth);
    EXPECT_EQ(root->extension == 2, c.singular) << root->extension;
    HashEntry e;
    for (int d : {6, 12, 16}) EXPECT_EQ(stored_entry(excluded_key, d, &e), d == c.exclusion_depth) << d;
  }
}

}  // namespace
