// The deep zero-window search (12 half plies and more, not in check), called directly: its ply
// guard, the drawn bishop endings by the sign of beta, the verified null move and its threat
// pre-test, the singular test with its early return and extensions, and tactical-only nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "frontend/globals.h"
#include "node_fixture.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "tablebase/tb_services.h"

namespace {

// The position of `fen` as a node at ply index `ply` (its side to move owns that entry, the sides
// alternating around it), evaluated as the parent of a null move would leave it.
PlyRecord* place_node(const char* fen, int ply) {
  if (!node_search_setup(fen)) return nullptr;
  for (int i = 0; i < PLY_STACK_SIZE; i++) {
    const int side = ((i - ply) & 1) ? 1 - side_to_move : side_to_move;
    ply_stack[i].side = side;
    ply_stack[i].sign = side == WHITE ? 1 : -1;
    ply_stack[i].neg_sign = -ply_stack[i].sign;
  }
  PlyRecord* node = &ply_stack[ply];
  node->static_eval = side_to_move == WHITE ? evaluate(node) : -evaluate(node);
  return node;
}

int deep_search(int beta, int depth, PlyRecord* node, uint32_t flags, int parent_step) {
  return side_to_move == WHITE ? search_scout_deep_w(beta, depth, node, 0, flags, parent_step, 0)
                               : search_scout_deep_b(beta, depth, node, 0, flags, parent_step, 0);
}

std::vector<HashEntry> entries_of(uint64_t key) {
  std::vector<HashEntry> found;
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (e && hash_entry_matches(e, key)) found.push_back(e);
  }
  return found;
}

int deepest_entry(uint64_t key) {
  int deepest = -1;
  for (HashEntry e : entries_of(key)) deepest = std::max(deepest, hash_entry_depth(e));
  return deepest;
}

const HashEntry* entry_of_depth(const std::vector<HashEntry>& entries, int depth) {
  for (const HashEntry& e : entries)
    if (hash_entry_depth(e) == depth) return &e;
  return nullptr;
}

// A lower bound that ends any node probing it (deep, unmarked, with a move-independent score).
constexpr int PLANTED_SCORE = 5000;
void plant_cutting_entry() { store_hash_lower(position.key, 0, 60, PLANTED_SCORE + HASH_SCORE_BIAS); }

}  // namespace

TEST(ScoutDeep, BeyondThePlyLimitReturnsDrawWithoutProbing) {
  const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  for (int ply : {200, 201}) {
    PlyRecord* node = place_node(fen, ply);
    ASSERT_NE(node, nullptr);
    plant_cutting_entry();
    EXPECT_EQ(deep_search(100, 12, node, NODE_CUT, 2), ply == 200 ? PLANTED_SCORE : 0) << "ply " << ply;
  }
}

// The side that must win to pass beta (the mover from beta 1 up, its opponent up to beta 0)
// holds only bishops that miss the promotion square of its rook pawns, and the other king
// stands in that corner: the node is a draw before the hash table is even looked at.
TEST(ScoutDeep, WrongBishopEndingsAreDrawnForTheSideThatMustWin) {
  struct Case {
    const char* fen;
    int beta;
    bool drawn;
  } cases[] = {
      {"7k/8/8/8/7P/3B4/2K5/8 w - - 0 1", 50, true},    // light bishop, h-pawn, king on h8
      {"7k/8/8/8/7P/3B4/2K5/8 w - - 0 1", 0, false},    // then Black must win, and has nothing
      {"7k/8/8/8/7P/3B4/2K5/8 w - - 0 1", 1, true},
      {"8/2k5/3b4/7p/8/8/8/7K b - - 0 1", 50, true},    // Black: dark bishop, h-pawn, king on h1
      {"8/2k5/3b4/7p/8/8/8/7K b - - 0 1", 0, false},
      {"8/2k5/3b4/7p/8/8/8/7K w - - 0 1", 0, true},     // White to move, Black must win
      {"8/2k5/3b4/7p/8/8/8/7K w - - 0 1", 1, false},
      {"8/2k5/3b4/7p/8/8/8/6K1 w - - 0 1", 0, true},    // g1 is in the corner too
      {"8/2k5/3b4/7p/8/8/8/5K2 w - - 0 1", 0, false},   // f1 is not
      {"1k6/8/8/P7/8/2B5/8/4K3 w - - 0 1", 50, true},   // dark bishop, a-pawn, king on b8
      {"k7/8/8/P7/8/3B4/8/4K3 w - - 0 1", 50, false},   // light bishop covers a8
      {"7k/8/8/8/7P/3B4/2K5/7N w - - 0 1", 50, false},  // a knight can still win
      {"7k/8/8/8/6PP/3B4/2K5/8 w - - 0 1", 50, false},  // a g-pawn can still win
      {"6k1/8/8/8/7P/2BB4/2K5/8 w - - 0 1", 50, false}, // bishops of both colours
  };
  for (const Case& c : cases) {
    PlyRecord* node = place_node(c.fen, 3);
    ASSERT_NE(node, nullptr) << c.fen;
    plant_cutting_entry();
    EXPECT_EQ(deep_search(c.beta, 12, node, NODE_CUT, 2), c.drawn ? 0 : PLANTED_SCORE)
        << c.fen << " beta " << c.beta;
  }
}

// A rook up, nothing to fear: the null move proves the node. From depth 18 a search 12 half
// plies shallower must first confirm it; its move then stands as the hash move, so the null
// move's bound is not stored. At depth 17 the null move alone decides and stores a bound
// without a move.
TEST(ScoutDeep, NullMoveIsVerifiedFromDepthEighteen) {
  const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  for (int depth : {17, 18}) {
    PlyRecord* node = place_node(fen, 3);
    ASSERT_NE(node, nullptr);
    const int beta = node->static_eval - 200;
    EXPECT_GE(deep_search(beta, depth, node, 0, 2), beta) << "depth " << depth;
    const std::vector<HashEntry> entries = entries_of(position.key);
    const HashEntry* own = entry_of_depth(entries, depth);
    const HashEntry* verification = entry_of_depth(entries, depth - 12);
    if (depth == 17) {
      ASSERT_NE(own, nullptr);
      EXPECT_TRUE(hash_entry_is_lower(*own));
      EXPECT_EQ(hash_entry_move(*own), 0u);
      EXPECT_EQ(verification, nullptr);
    } else {
      EXPECT_EQ(own, nullptr);
      ASSERT_NE(verification, nullptr);
      EXPECT_NE(hash_entry_move(*verification), 0u);
    }
  }
}

// At depth 12 the opponent first gets a quiescence search after the null move. In the first
// position Black's captures after a null move come close enough to beta's mirror image (within
// the margin of 40) that no null-move search is made, although the reduced null-move search
// itself would fail high: the node's own moves decide, so no moveless lower bound is stored. In
// the second the null move decides.
TEST(ScoutDeep, ThreatPreTestAtDepthTwelveSendsTheNodeToItsMoves) {
  struct Case {
    const char* fen;
    int below_eval;  // beta = static evaluation - below_eval
    bool threat;
  } cases[] = {
      {"1r5k/p7/1pp2PQp/1R6/3p4/7P/2P2PP1/6K1 w - - 0 33", 0, true},
      {"6k1/5ppp/p7/4N3/8/8/5PPP/3R2K1 w - - 0 1", 100, false},
  };
  for (const Case& c : cases) {
    PlyRecord* node = place_node(c.fen, 3);
    ASSERT_NE(node, nullptr);
    deep_search(node->static_eval - c.below_eval, 12, node, 0, 2);
    const std::vector<HashEntry> entries = entries_of(position.key);
    const HashEntry* own = entry_of_depth(entries, 12);
    ASSERT_NE(own, nullptr) << c.fen;
    const bool null_move_decided = hash_entry_is_lower(*own) && !hash_entry_is_upper(*own) && !hash_entry_move(*own);
    EXPECT_EQ(null_move_decided, !c.threat) << c.fen;
  }
}

// Rd1xd5 wins the queen and nothing else comes close: a singular hash move from depth 18, where
// the test without it searches at depth 8.
namespace {
const char* SINGULAR_FEN = "6k1/5ppp/8/3q4/8/8/5PPP/3R2K1 w - - 0 1";
constexpr uint32_t ROOK_TAKES_QUEEN = 3 << 10 | 35;
constexpr int SINGULAR_DEPTH = 18;

struct SingularRun {
  int score;
  int node_deepest;   // deepest entry at the node's key after the search
  int child_deepest;  // deepest entry after the hash move
};

SingularRun run_singular(int ply, int parent_step, int two_back_extension = 1, int depth = SINGULAR_DEPTH) {
  PlyRecord* node = place_node(SINGULAR_FEN, ply);
  EXPECT_NE(node, nullptr);
  (node - 2)->extension = two_back_extension;
  const uint64_t key = position.key;
  // A shallow lower bound names the hash move without ending the node.
  store_hash_lower(key, ROOK_TAKES_QUEEN, 4, 300 + HASH_SCORE_BIAS);
  const int score = search_scout_deep_w(300, depth, node, 0, NODE_CUT, parent_step, 0);
  // The key after Rxd5: rook moves, queen leaves, Black to move.
  const uint64_t child_key = key ^ zobrist_pieces[WHITE_ROOK - 2][3] ^ zobrist_pieces[WHITE_ROOK - 2][35] ^
                             zobrist_pieces[BLACK_QUEEN - 2][35] ^ SIDE_KEY;
  return {score, deepest_entry(key), deepest_entry(child_key)};
}
}  // namespace

TEST(ScoutDeep, SingularHashMoveOfAReducedNodeNearTheRootFailsLowAtOnce) {
  const SingularRun run = run_singular(6, 4);
  EXPECT_EQ(run.score, 299);
  EXPECT_EQ(run.node_deepest, 4);   // nothing stored
  EXPECT_EQ(run.child_deepest, -1); // the hash move was never searched
}

TEST(ScoutDeep, SingularHashMoveIsExtended) {
  struct Case {
    int ply, parent_step, two_back_extension, child_depth;
  } cases[] = {
      {9, 4, 1, SINGULAR_DEPTH},      // too deep for the early return: extended by 2
      {2, 2, 1, SINGULAR_DEPTH + 2},  // close to the root: extended by parent_step + 2
      {3, 0, 1, SINGULAR_DEPTH},      // nothing to give back after an extended move
      {5, 2, 3, SINGULAR_DEPTH + 2},  // a singular node two plies up lets ply 5 extend as much
      {5, 2, 1, SINGULAR_DEPTH},
  };
  for (const Case& c : cases) {
    const SingularRun run = run_singular(c.ply, c.parent_step, c.two_back_extension);
    EXPECT_GE(run.score, 300) << "ply " << c.ply;
    EXPECT_EQ(run.node_deepest, SINGULAR_DEPTH) << "ply " << c.ply;
    EXPECT_EQ(run.child_deepest, c.child_depth) << "ply " << c.ply;
  }
}

TEST(ScoutDeep, NoSingularTestBelowDepthEighteen) {
  const SingularRun run = run_singular(6, 4, 1, SINGULAR_DEPTH - 1);
  EXPECT_GE(run.score, 300);
  EXPECT_EQ(run.child_deepest, SINGULAR_DEPTH - 3);  // the hash move searched one ply shallower
}

// An expected all node on the first line from depth 20 first probes its score with narrow
// searches from depth 4 up to depth - 12; the move that held the best score becomes its hash
// move, which its upper bound then carries. Below depth 20, or off the first line, such a node has
// no hash move to store.
TEST(ScoutDeep, ScoreProbingGivesAFirstLineAllNodeItsHashMove) {
  const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  struct Case {
    int depth;
    uint32_t flags;
    bool probed;
  } cases[] = {{20, NODE_FIRST_LINE, true}, {19, NODE_FIRST_LINE, false}, {20, 0, false}};
  for (const Case& c : cases) {
    PlyRecord* node = place_node(fen, 3);
    ASSERT_NE(node, nullptr);
    const int beta = node->static_eval + 40;
    ASSERT_LT(deep_search(beta, c.depth, node, c.flags, 2), beta) << "depth " << c.depth;
    const std::vector<HashEntry> entries = entries_of(position.key);
    const HashEntry* own = entry_of_depth(entries, c.depth);
    ASSERT_NE(own, nullptr) << "depth " << c.depth;
    EXPECT_TRUE(hash_entry_is_upper(*own));
    EXPECT_EQ(hash_entry_move(*own) != 0, c.probed) << "depth " << c.depth << " flags " << c.flags;
  }
}

// Far below beta, an expected cut node looks only at captures and checks. With none, it has not
// seen every move and must not answer 0 as if it had none: that would be a false fail high here.
TEST(ScoutDeep, TacticalOnlyNodeWithoutTacticalMovesFailsLow) {
  const char* fen = "7k/8/8/4q3/3q4/8/PP6/K7 w - - 0 1";
  PlyRecord* node = place_node(fen, 3);
  ASSERT_NE(node, nullptr);
  const int beta = std::min(-100, node->static_eval + quiet_move_margin[1][6]);
  ASSERT_GE(beta - node->static_eval, quiet_move_margin[1][6]);
  EXPECT_EQ(deep_search(beta, 12, node, NODE_CUT, 2), beta - 1);
  const std::vector<HashEntry> entries = entries_of(position.key);
  const HashEntry* own = entry_of_depth(entries, 12);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(hash_entry_is_upper(*own));
}

// With the three-piece tables registered, a node probes them from depth 16 on (the default
// usage) and returns the table's score as it is, for either side to move; below that depth it
// searches.
TEST(ScoutDeep, TablebaseHitFromDepthSixteenReturnsTheTableScore) {
  char dir[] = "/tmp/zelvo_nodes_tb_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string prefix = ZELVO_RUN_PREFIX;
  const std::string tables = std::string(dir) + "/plain";
  const std::string make = (prefix.empty() ? "" : prefix + " ") + ZELVO_TOOLS_DIR "/tbgen " + tables + " >/dev/null";
  ASSERT_EQ(system(make.c_str()), 0);
  snprintf(nalimov_path, sizeof nalimov_path, "%s", tables.c_str());
  tb_set_cache_size(1);
  ASSERT_EQ(tb_reinit(), 3);
  ASSERT_EQ(tb_min_depth, 16);

  for (const char* fen : {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "8/8/8/4k3/8/8/8/R3K3 b - - 0 1"}) {
    PlyRecord* node = place_node(fen, 3);
    ASSERT_NE(node, nullptr);
    int table_score = 0;
    ASSERT_TRUE(tb_probe(&table_score, side_to_move));
    EXPECT_GT(table_score > 0 ? table_score : -table_score, TB_MATE_THRESHOLD) << fen;
    // A window the table's score passes by far either way: the node answers with the score itself.
    const int beta = table_score > 0 ? 1 : 0;
    EXPECT_EQ(deep_search(beta, 16, node, NODE_CUT, 2), table_score) << fen;
    node = place_node(fen, 3);
    EXPECT_NE(deep_search(beta, 15, node, NODE_CUT, 2), table_score) << fen;
  }
  nalimov_path[0] = 0;
  tb_reinit();
  (void)system((std::string("rm -rf ") + dir).c_str());
}

// Boxed in, White has only two knight moves, both onto squares where a pawn takes the knight:
// the exchange test drops both. The node has not found a stalemate and must not claim the draw,
// which with beta at or below 0 would be a fail high; a real stalemate is still a draw.
TEST(ScoutDeep, NodeWhoseMovesWereAllPrunedIsNoStalemate) {
  PlyRecord* node = place_node("8/8/8/8/7p/1p2p3/2k5/K6N w - - 0 1", 3);
  ASSERT_NE(node, nullptr);
  const int beta = std::min(0, node->static_eval + 1);
  ASSERT_LT(beta - node->static_eval, quiet_move_margin[0][6]);  // a full node
  EXPECT_EQ(deep_search(beta, 12, node, 0, 2), beta - 1);

  node = place_node("8/8/8/8/8/1q6/2k5/K7 w - - 0 1", 3);
  ASSERT_NE(node, nullptr);
  ASSERT_LT(0 - node->static_eval, quiet_move_margin[0][6]);
  EXPECT_EQ(deep_search(0, 12, node, 0, 2), 0);
}
