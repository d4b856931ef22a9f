// The shallow scout search called directly on small positions: its cuts, its null move, its
// hopeless and full nodes, what it stores and that its lists hold every move it can meet.
//
// Most cases search the fixture's root record: its parent (entry 0) holds no move, so the node
// takes the static evaluation that stands in the record as a null-move answer would, and the
// tests choose it freely. The children evaluate the real positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../position/position_test_util.h"
#include "frontend/globals.h"
#include "node_fixture.h"
#include "search/futility_table.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"

namespace {

int shallow(int beta, int depth, PlyRecord* record, int credit = 0) {
  return side_to_move == WHITE ? search_scout_shallow_w(beta, depth, record, credit)
                               : search_scout_shallow_b(beta, depth, record, credit);
}

// The node's own hash entry (the last one of its key in the bucket).
struct Stored {
  bool found = false, lower = false, upper = false;
  int depth = 0, score = 0;
  uint32_t move = 0;
};

Stored stored_at(uint64_t key) {
  Stored s;
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    s = {true, hash_entry_is_lower(e), hash_entry_is_upper(e), hash_entry_depth(e), hash_entry_score(e),
         hash_entry_move(e)};
  }
  return s;
}

// The move of the side to move given by its squares, as the generators write it (the hash
// table only keeps the squares).
Move move_of(const char* text) {
  const Move squares = make_square_move(sq(text), sq(text + 2));
  return side_to_move == WHITE ? decode_hash_move_w((unsigned)squares) : decode_hash_move_b((unsigned)squares);
}

// Counts the White makes of a search (light makes included); the node hook stays away.
struct WhiteMakes {
  int64_t start;
  WhiteMakes() : start(node_countdown = 1000000) {}
  int64_t count() const { return start - node_countdown; }
};

// The root record with the parent's move marked as the parent's hash move: the node then takes
// the evaluation the fixture cached and never cuts statically.
PlyRecord* root_below_parent_hash_move(const char* fen) {
  PlyRecord* root = node_search_setup(fen);
  if (root) ply_stack[0].move = MOVE_HASH | make_square_move(0, 1);
  return root;
}

// Kings and pawns, nothing attacked: no captures or checks for either side.
const char* QUIET = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1";

TEST(ShallowScout, StaticCutFarAboveBetaByDepthBand) {
  struct Case {
    int depth;
    bool deep_margin;  // offset by the margin of depths 4 and 5
    int extra;         // added to that offset
    bool parent_hash_move;
    bool cuts;
  } cases[] = {
      {3, false, 0, false, true},  {3, false, -1, false, false}, {2, false, 0, false, true},
      {4, false, 0, false, false}, {4, true, 0, false, true},    {5, true, -1, false, false},
      {3, false, 0, true, false},  {4, true, 400, true, false},
  };
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    for (const Case& c : cases) {
      PlyRecord* root = c.parent_hash_move ? root_below_parent_hash_move(fen.c_str()) : node_search_setup(fen.c_str());
      ASSERT_NE(root, nullptr);
      const int margin = (c.deep_margin ? shallow_static_cut_margin_deep : shallow_static_cut_margin) + c.extra;
      int beta = 100;
      if (c.parent_hash_move) beta = root->static_eval - margin;  // the cached evaluation
      else root->static_eval = beta + margin;
      const uint64_t key = position.key;
      const int e = root->static_eval;
      const int result = shallow(beta, c.depth, root);
      const std::string what = fen + " depth " + std::to_string(c.depth) + " margin " + std::to_string(margin);
      EXPECT_EQ(position.key, key) << what;
      EXPECT_EQ(root->static_eval, e) << what;
      if (c.cuts) {
        EXPECT_EQ(result, e) << what;
        EXPECT_FALSE(stored_at(key).found) << what;  // a static cut stores nothing
      } else {
        EXPECT_TRUE(stored_at(key).found) << what;
      }
    }
  }
}

TEST(ShallowScout, NullMoveNeedsTheValueOfWhatHangs) {
  // The White rook on d4 (pawn on c4) is attacked by the knight on c6 (b6) and not defended.
  struct Case {
    const char* fen;
    int* threat;  // the margin above beta that the null move needs
  } cases[] = {
      {"4k3/8/2n5/8/3R4/8/8/4K3 w - - 0 1", &threat_margin_major},
      {"4k3/8/1n6/8/2P5/8/8/4K3 w - - 0 1", &threat_margin_pawn},
      {QUIET, nullptr},
  };
  for (const Case& c : cases) {
    for (const std::string& fen : {std::string(c.fen), mirror_fen(c.fen)}) {
      for (int below : {1, 0}) {
        PlyRecord* root = root_below_parent_hash_move(fen.c_str());
        ASSERT_NE(root, nullptr);
        const int threat = c.threat ? *c.threat : 0;  // margins follow the material on the board
        const int beta = root->static_eval - threat + below;
        const uint64_t key = position.key;
        shallow(beta, 4, root);
        // The null move's quiescence answer leaves its entry under the key with the side passed.
        const bool null_move_made = stored_at(key ^ SIDE_KEY).found;
        EXPECT_EQ(null_move_made, below == 0 && beta <= root->static_eval) << fen << " below " << below;
        EXPECT_EQ(position.key, key);
      }
    }
  }
}

TEST(ShallowScout, NullMoveFailHighStoresALowerBoundWithoutMove) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    PlyRecord* root = node_search_setup(fen.c_str());
    ASSERT_NE(root, nullptr);
    const int beta = 50;
    root->static_eval = beta + 10;  // above beta, below the static cut of depth 4
    const int result = shallow(beta, 4, root);
    const Stored s = stored_at(position.key);
    EXPECT_GE(result, beta) << fen;
    EXPECT_TRUE(s.lower && !s.upper) << fen;
    EXPECT_EQ(s.move, 0u) << fen;
    EXPECT_EQ(s.depth, 4) << fen;
    EXPECT_EQ(s.score, result) << fen;
  }
}

TEST(ShallowScout, HashProbeCutsOnlyWithEnoughDepth) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    struct Case {
      bool lower;
      int stored_depth, node_depth, score;
      bool cuts;
    } cases[] = {
        {false, 3, 3, -777, true}, {false, 2, 3, -777, false}, {true, 3, 3, 777, true}, {true, 5, 4, 777, true},
        {true, 3, 4, 777, false},
    };
    for (const Case& c : cases) {
      PlyRecord* root = node_search_setup(fen.c_str());
      ASSERT_NE(root, nullptr);
      root->static_eval = 0;
      const Move m = move_of(side_to_move == WHITE ? "a2a3" : "a7a6");
      if (c.lower) store_hash_lower(position.key, (uint32_t)m, c.stored_depth, c.score + HASH_SCORE_BIAS);
      else store_hash_upper(position.key, 0, c.stored_depth, c.score + HASH_SCORE_BIAS);
      const int result = shallow(0, c.node_depth, root);
      EXPECT_EQ(result == c.score, c.cuts) << fen << " stored depth " << c.stored_depth;
      // A lower bound that cuts hands its move to the record.
      if (c.cuts && c.lower) {
        EXPECT_EQ(root->move & SAME_MOVE_MASK, m & SAME_MOVE_MASK);
      }
    }
  }
}

TEST(ShallowScout, HashMoveComesFirstAndForbidsTheStaticCut) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    for (int entry_depth : {0, 1}) {
      PlyRecord* root = node_search_setup(fen.c_str());
      ASSERT_NE(root, nullptr);
      const int beta = root->static_eval + 500;  // the real position is far below beta
      root->static_eval = beta + 1000;           // the node believes it is far above
      const Move m = move_of(side_to_move == WHITE ? "a2a3" : "a7a6");
      // A shallow upper bound that cannot end the node but may give its move.
      store_hash_upper(position.key, (uint32_t)m, entry_depth, beta - 1 + HASH_SCORE_BIAS);
      const int result = shallow(beta, 3, root);
      if (entry_depth == 0) {
        EXPECT_EQ(result, beta + 1000) << fen;  // no hash move: the static cut
      } else {
        // The hash move fails low, and with it the static cut and the null move are gone.
        EXPECT_LT(result, beta) << fen;
        const Stored s = stored_at(position.key);
        EXPECT_TRUE(s.upper && !s.lower) << fen;
        EXPECT_EQ(s.move, (uint32_t)(m & SAME_MOVE_MASK)) << fen;
      }
    }
  }
}

TEST(ShallowScout, QuietHashMoveThatCutsBecomesTheKiller) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    PlyRecord* root = node_search_setup(fen.c_str());
    ASSERT_NE(root, nullptr);
    const int beta = root->static_eval - 100;
    const Move m = move_of(side_to_move == WHITE ? "b2b3" : "b7b6");
    store_hash_lower(position.key, (uint32_t)m, 1, beta - 200 + HASH_SCORE_BIAS);
    const int result = shallow(beta, 2, root);
    EXPECT_GE(result, beta) << fen;
    EXPECT_EQ(root->killers[0] & SAME_MOVE_MASK, m & SAME_MOVE_MASK) << fen;
    const Stored s = stored_at(position.key);
    EXPECT_TRUE(s.lower && !s.upper) << fen;
    EXPECT_EQ(s.depth, 2) << fen;
    EXPECT_EQ(s.move, (uint32_t)(m & SAME_MOVE_MASK)) << fen;
    EXPECT_EQ(s.score, result) << fen;
  }
}

TEST(ShallowScout, HopelessNodesReturnTheirFloorAndStoreItShallow) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    // Far below beta: captures and checks only (here none), the pawns given up as targets.
    PlyRecord* root = node_search_setup(fen.c_str());
    ASSERT_NE(root, nullptr);
    int beta = root->static_eval + 1000;
    root->static_eval = beta - 400;
    int result = shallow(beta, 3, root);
    EXPECT_EQ(result, beta - 400 + shallow_pawn_capture_margin) << fen;
    Stored s = stored_at(position.key);
    EXPECT_TRUE(s.upper && !s.lower && s.depth == 1 && s.score == result) << fen;

    // Near beta: the first phase and a few quiet moves by gain, then the floor between the
    // evaluation and beta.
    root = node_search_setup(fen.c_str());
    beta = root->static_eval + 500;
    const int e = beta - 60;
    root->static_eval = e;
    result = shallow(beta, 2, root);
    EXPECT_EQ(result, (beta - 1 + 2 * e) / 3) << fen;
    s = stored_at(position.key);
    EXPECT_TRUE(s.upper && !s.lower && s.depth == 2 && s.score == result) << fen;
  }
}

TEST(ShallowScout, HopelessNodeFarBelowBetaGivesUpPawnCaptures) {
  // e4xd5 wins a pawn and gets the real position above beta; the node only believes it is far below.
  const char* fen = "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1";
  for (const std::string& f : {std::string(fen), mirror_fen(fen)}) {
    for (int below : {400, 170}) {
      PlyRecord* root = node_search_setup(f.c_str());
      ASSERT_NE(root, nullptr);
      ASSERT_LT(shallow_capture_margin + 1, 170);
      ASSERT_GT(shallow_pawn_capture_margin, 170);
      const int beta = root->static_eval + 50;
      root->static_eval = beta - below;
      const int result = shallow(beta, 3, root);
      const Stored s = stored_at(position.key);
      if (below == 400) {
        // Beyond the pawn margin the capture is not tried; the margin stands in for it.
        EXPECT_EQ(result, beta - below + shallow_pawn_capture_margin) << f;
        EXPECT_TRUE(s.upper && s.depth == 1) << f;
      } else {
        EXPECT_GE(result, beta) << f;
        EXPECT_TRUE(s.lower && s.depth == 3) << f;
        EXPECT_EQ(s.move, (uint32_t)(move_of(side_to_move == WHITE ? "e4d5" : "e5d4") & SAME_MOVE_MASK)) << f;
      }
    }
  }
}

TEST(ShallowScout, HopelessNodeTriesOnlyTheQuietMovesWhoseGainReachesBetaWithTheLightMake) {
  for (bool one_good_move : {false, true}) {
    PlyRecord* root = node_search_setup(QUIET);
    ASSERT_NE(root, nullptr);
    std::memset(gain_table_w, -127, sizeof gain_table_w);
    if (one_good_move) gain_table_w[move_of("c2c3") & 0xfcff] = 127;
    const int beta = root->static_eval + 500;
    root->static_eval = beta - 40;
    // A full make of a White move would run the node hook at once.
    node_countdown = 1;
    const uint64_t batches = node_batches;
    shallow(beta, 2, root);
    EXPECT_EQ(node_countdown, one_good_move ? 0 : 1);
    EXPECT_EQ(node_batches, batches);
  }
}

TEST(ShallowScout, FullNodeFailsLowHalfwayToBeta) {
  for (const std::string& fen : {std::string(QUIET), mirror_fen(QUIET)}) {
    PlyRecord* root = node_search_setup(fen.c_str());
    ASSERT_NE(root, nullptr);
    const int beta = root->static_eval + 500;  // no move of the real position gets there
    const int e = beta - 20;                   // within the futility margin: a full node
    root->static_eval = e;
    const int result = shallow(beta, 2, root);
    EXPECT_EQ(result, (e + beta - 1) / 2) << fen;
    const Stored s = stored_at(position.key);
    EXPECT_TRUE(s.upper && !s.lower && s.depth == 2 && s.score == result) << fen;
  }
}

// A knight, two pawns and the king against a bare king far away: ten quiet moves besides the
// king's, no captures, no checks.
const char* MANY_QUIETS = "7k/8/8/8/8/1N6/P1P5/1K6 w - - 0 1";

// Searches a full node of White with no move able to reach beta; returns the White makes.
int64_t full_node_makes(int depth, int history, int credit = 0) {
  PlyRecord* root = node_search_setup(MANY_QUIETS);
  if (!root) return -1;
  std::memset(gain_table_w, 100, sizeof gain_table_w);  // no futility pruning
  for (int type : {1, 3})  // knights and pawns; king moves keep counter 0, that is key 2048
    for (int to = 0; to < 64; to++) history_w[0][type * 64 + to] = (uint16_t)history;
  const int beta = root->static_eval + 200;
  root->static_eval = beta - 1;
  WhiteMakes makes;
  shallow(beta, depth, root, credit);
  return makes.count();
}

TEST(ShallowScout, FullNodeSearchesAtMostTwiceTheDepthLessOneQuietMoves) {
  struct Case {
    int depth, searched;
  } cases[] = {{2, 3}, {3, 5}, {4, 7}, {5, 9}};
  for (const Case& c : cases) EXPECT_EQ(full_node_makes(c.depth, 0), c.searched) << "depth " << c.depth;
}

TEST(ShallowScout, FullNodePrunesPlainQuietMovesOfMiddlingHistory) {
  struct Case {
    int history, searched;
  } cases[] = {{1500, 3}, {2047, 3}, {2048, 0}, {2100, 0}, {2547, 0}, {2548, 3}, {2600, 3}};
  for (const Case& c : cases) EXPECT_EQ(full_node_makes(2, c.history), c.searched) << "history " << c.history;
}

TEST(ShallowScout, ChildProcessesOtherThanTheThirdOrderQuietMovesAtRandom) {
  // Under history keys that prune every quiet move, random keys let some through.
  struct Case {
    bool child;
    int index, credit;
    bool random;
  } cases[] = {{false, 0, 1, false}, {true, 1, 1, true}, {true, 3, 1, false}, {true, 1, 0, false}};
  for (const Case& c : cases) {
    is_child = c.child;
    process_index = c.index;
    srand(1);
    const int64_t searched = full_node_makes(2, 2100, c.credit);
    if (c.random) EXPECT_GT(searched, 0) << "process " << c.index;
    else EXPECT_EQ(searched, 0) << "process " << c.index << " credit " << c.credit;
  }
  is_child = false;
  process_index = 0;
}

// Eight queens against a Black army that defends nearly everything: 46 captures that lose the
// capturer, more than any fixed list of 32 would hold, and no check anywhere, so that every
// child stands pat without a move.
const char* LOSING_CAPTURES = "6rk/1pQpQbpq/Q1b5/2pQ2n1/pQ2n1Q1/1p2Q1p1/2Qrp3/1K2Q3 w - - 0 1";

int losing_captures_of_first_phase(PlyRecord* root, Move* quiet) {
  Move list[PICKER_MOVES];
  by_colour::fill_attack_maps<WHITE>(root);
  by_colour::gen_first_phase<WHITE>(list, root, 0, 0);
  int n = 0, end = 0;
  for (; list[end]; end++)
    if ((list[end] & 0x2952000000000000ULL) && !(list[end] & 0xa228000000010000ULL) &&
        by_colour::loses_exchange<WHITE>(list[end], root->recapture_mask))
      n++;
  by_colour::gen_quiets<WHITE>(list + end, root, 0);
  *quiet = list[end];
  return n;
}

// A full node whose quiet hash move fails low; with the evaluation far above beta the losing
// captures are kept for the end, close to beta they are dropped.
int64_t makes_with_losing_captures(int above_beta, Move hash_move) {
  PlyRecord* root = node_search_setup(LOSING_CAPTURES);
  if (!root) return -1;
  const int beta = MATE_VALUE - 1;  // out of reach: every move fails low
  root->static_eval = beta + above_beta;
  store_hash_upper(position.key, (uint32_t)hash_move, 1, beta - 1 + HASH_SCORE_BIAS);
  const uint64_t key = position.key;
  WhiteMakes makes;
  const int result = shallow(beta, 2, root);
  EXPECT_LT(result, beta);
  EXPECT_EQ(position.key, key);
  return makes.count();
}

TEST(ShallowScout, DeferredCapturesAreAllSearchedAtTheEnd) {
  PlyRecord* root = node_search_setup(LOSING_CAPTURES);
  ASSERT_NE(root, nullptr);
  Move quiet = 0;
  const int losing = losing_captures_of_first_phase(root, &quiet);
  ASSERT_GT(losing, 32);
  ASSERT_NE(quiet, 0u);
  // Every other move is searched alike in both; each losing capture is one more make.
  EXPECT_EQ(makes_with_losing_captures(1000, quiet) - makes_with_losing_captures(50, quiet), losing);
}

TEST(ShallowScout, ListHoldsTheMovesOfThePositionWithTheMost) {
  // 218 legal moves for White.
  const char* fen = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1";
  PlyRecord* root = node_search_setup(fen);
  ASSERT_NE(root, nullptr);
  const uint64_t key = position.key;
  const int beta = MATE_VALUE - 1;  // beyond a mate in one: every tactical move fails low
  root->static_eval = beta - 1;
  EXPECT_LT(shallow(beta, 2, root), beta);
  EXPECT_EQ(position.key, key);
}

TEST(ShallowScout, DepthsOutsideTheBandAndThePlyLimitAreSafe) {
  for (int depth : {-3, 0, 1, 6, 7, 12}) {
    PlyRecord* root = node_search_setup(MANY_QUIETS);
    ASSERT_NE(root, nullptr);
    const uint64_t key = position.key;
    const int beta = root->static_eval;
    const int result = shallow(beta, depth, root);
    EXPECT_EQ(position.key, key) << "depth " << depth;
    const Stored s = stored_at(key);
    if (s.found) {
      EXPECT_EQ(s.score, result) << "depth " << depth;
    }
  }
  // Far down the ply stack the node ends at once, whatever the hash table says.
  ASSERT_NE(node_search_setup(QUIET), nullptr);
  store_hash_lower(position.key, 0, 10, 500 + HASH_SCORE_BIAS);
  PlyRecord* deep = &ply_stack[HARD_PLY_LIMIT];
  EXPECT_EQ(shallow(100, 3, deep), 0);
  EXPECT_EQ(deep->move, 0u);
}

}  // namespace
