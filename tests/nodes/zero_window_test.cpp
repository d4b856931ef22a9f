// The pieces the zero-window searches of depth 6 and more share: probe key, hash cut rules,
// null move, first-line release, passed-pawn extension and the move-loop rules.
#include <gtest/gtest.h>

#include "node_fixture.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/zero_window.h"

namespace {

constexpr uint32_t CUT = NODE_CUT;
constexpr uint32_t ALL = 0;
constexpr uint32_t NEUTRAL_CUT = NODE_CUT | NODE_NEUTRAL;

// A hash entry word of the given fields (age 0).
HashEntry entry_word(uint64_t key, int from, int to, int depth, int score, uint64_t bounds, bool mark = false) {
  return uint64_t(depth) | uint64_t(to) << HASH_TO_SHIFT | uint64_t(from) << HASH_FROM_SHIFT |
         uint64_t(score + HASH_SCORE_BIAS) << HASH_SCORE_SHIFT | bounds | (mark ? HASH_NODE_KIND : 0) |
         (key & HASH_KEY_MASK);
}

void put_entry(uint64_t key, int slot, HashEntry e) { hash_word_store(hash_bucket_index(key) + slot, e); }

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(ZeroWindowProbeKey, ExcludedMovesMixTheOpponentKingIntoTheKey) {
  ASSERT_NE(node_search_setup(START), nullptr);
  EXPECT_EQ(probe_key<WHITE>(0), position.key);
  EXPECT_EQ(probe_key<BLACK>(0), position.key);
  const uint32_t e2e4 = uint32_t(make_square_move(12, 28));
  const uint32_t g1f3 = uint32_t(make_square_move(6, 21));
  const uint64_t one = probe_key<WHITE>(e2e4);
  EXPECT_NE(one, position.key);
  EXPECT_EQ(one, position.key ^ zobrist_pieces[BLACK_KING - 2][12] ^ zobrist_pieces[BLACK_KING - 2][28] ^
                     zobrist_pieces[BLACK_KING - 2][0] ^ zobrist_pieces[BLACK_KING - 2][0]);
  // The Black-to-move form uses the White king's keys.
  EXPECT_NE(probe_key<BLACK>(e2e4), one);
  // Two excluded moves: order does not matter, each changes the key.
  EXPECT_EQ(probe_key<WHITE>(e2e4 | g1f3 << 16), probe_key<WHITE>(g1f3 | e2e4 << 16));
  EXPECT_NE(probe_key<WHITE>(e2e4 | g1f3 << 16), one);
}

TEST(ZeroWindowProbe, CutRulesByBoundMarkNodeKindAndNullBan) {
  ASSERT_NE(node_search_setup(START), nullptr);
  const uint64_t key = position.key;
  struct Case {
    uint64_t bounds;
    bool mark;
    bool with_move;
    int stored_depth;
    int score;
    uint32_t flags;
    bool cuts;
  } cases[] = {
      // Lower bound at or above beta, deep enough.
      {HASH_LOWER, false, false, 8, 50, CUT, true},
      {HASH_LOWER, false, false, 7, 50, CUT, false},  // too shallow
      {HASH_LOWER, false, false, 8, 49, CUT, false},  // below beta
      {HASH_LOWER, true, false, 8, 50, ALL, true},    // marked: only at an expected all node
      {HASH_LOWER, true, false, 8, 50, CUT, false},
      {HASH_LOWER, true, false, 8, 50, NODE_NEUTRAL, false},
      {HASH_LOWER, false, false, 8, 50, CUT | NODE_NO_NULL, false},  // no null move: needs a move
      {HASH_LOWER, false, true, 8, 50, CUT | NODE_NO_NULL, true},
      // Upper bound below beta.
      {HASH_UPPER, false, false, 8, 49, ALL, true},
      {HASH_UPPER, false, false, 8, 50, ALL, false},
      {HASH_UPPER, true, false, 8, 49, CUT, true},  // marked: only at an expected cut node
      {HASH_UPPER, true, false, 8, 49, ALL, false},
      {HASH_UPPER, true, false, 8, 49, NEUTRAL_CUT, false},
      // An exact entry acts as the bound on its side of beta.
      {HASH_LOWER | HASH_UPPER, false, false, 9, 10, ALL, true},
      {HASH_LOWER | HASH_UPPER, false, false, 9, 60, CUT, true},
  };
  for (const Case& c : cases) {
    clear_hash_table();
    const HashEntry e = entry_word(key, c.with_move ? 12 : 0, c.with_move ? 28 : 0, c.stored_depth, c.score, c.bounds,
                                   c.mark);
    put_entry(key, 2, e);
    EXPECT_EQ(entry_cuts(e, 50, 8, c.flags), c.cuts) << "bounds " << c.bounds << " mark " << c.mark << " flags "
                                                     << c.flags << " depth " << c.stored_depth;
    ZeroWindowProbe probe = probe_zero_window<WHITE>(key, 50, 8, c.flags, node_at(0));
    EXPECT_EQ(probe.cut, c.cuts);
    if (c.cuts) {
      EXPECT_EQ(probe.score, c.score);
    }
    int score = 0;
    EXPECT_EQ(reprobe_cut(key, 50, 8, c.flags, &score), c.cuts);
  }
}

TEST(ZeroWindowProbe, CutRefreshesTheAgeButTheReprobeDoesNot) {
  ASSERT_NE(node_search_setup(START), nullptr);
  const uint64_t key = position.key;
  set_hash_age(1);
  put_entry(key, 0, entry_word(key, 0, 0, 10, 100, HASH_LOWER));
  int score = 0;
  ASSERT_TRUE(reprobe_cut(key, 50, 8, CUT, &score));
  EXPECT_EQ(hash_entry_age(hash_word_load(hash_bucket_index(key))), 0);
  ASSERT_TRUE(probe_zero_window<WHITE>(key, 50, 8, CUT, node_at(0)).cut);
  EXPECT_EQ(hash_word_load(hash_bucket_index(key)) & HASH_AGE_MASK, uint64_t(hash_age));
  set_hash_age(0);
}

TEST(ZeroWindowProbe, EntriesThatDoNotCutGiveHashMoveVetoAndDepths) {
  ASSERT_NE(node_search_setup(START), nullptr);
  const uint64_t key = position.key;
  PlyRecord* record = node_at(0);
  // Upper bound 4 below the node's depth and below beta: vetoes the null move; an upper bound
  // with a move ranks as 2, below a lower bound of depth 5 with its move.
  put_entry(key, 0, entry_word(key, 6, 21, 4, 10, HASH_UPPER));        // g1f3, rank 2
  put_entry(key, 1, entry_word(key, 12, 28, 5, 90, HASH_LOWER, true));  // e2e4, rank 5 (marked: no cut at a cut node)
  put_entry(key, 2, entry_word(key, 11, 27, 3, 90, HASH_LOWER));       // d2d4, rank 3: ranks below e2e4
  ZeroWindowProbe probe = probe_zero_window<WHITE>(key, 50, 8, CUT, record);
  EXPECT_FALSE(probe.cut);
  EXPECT_TRUE(probe.null_vetoed);
  EXPECT_EQ(probe.deepest_lower, 5);
  EXPECT_EQ(probe.deepest_upper, 4);
  EXPECT_EQ(probe.hash_rank, 5);
  EXPECT_TRUE(same_move(probe.hash_move, make_square_move(12, 28)));
  EXPECT_EQ(record->move, probe.hash_move);

  // The veto needs the stored depth at least depth - 4 and a score below beta.
  clear_hash_table();
  put_entry(key, 0, entry_word(key, 0, 0, 3, 10, HASH_UPPER));
  put_entry(key, 1, entry_word(key, 0, 0, 7, 50, HASH_UPPER));
  probe = probe_zero_window<WHITE>(key, 50, 8, CUT, record);
  EXPECT_FALSE(probe.null_vetoed);
  EXPECT_EQ(probe.hash_move, 0u);
  EXPECT_EQ(probe.hash_rank, -1);

  // A higher-ranked entry whose move does not fit the board takes the hash move away.
  clear_hash_table();
  put_entry(key, 0, entry_word(key, 12, 28, 2, 10, HASH_UPPER));  // e2e4, rank 2
  put_entry(key, 1, entry_word(key, 36, 44, 6, 90, HASH_LOWER));  // e5e6: no piece there, rank 6
  probe = probe_zero_window<WHITE>(key, 50, 8, CUT, record);
  EXPECT_EQ(probe.hash_move, 0u);
  EXPECT_EQ(probe.hash_rank, 6);
}

TEST(ZeroWindowNullMove, PassesTheMoveAndRestoresEverything) {
  // Black to move with an en-passant square.
  ASSERT_NE(node_search_setup("4k3/8/8/8/3pP3/8/8/4K2N b - e3 0 1"), nullptr);
  PlyRecord* record = node_at(0);
  record->static_eval = 37;
  record->positional = -12;
  record->estimated = 1;
  record->attacks_w = 0x1234;
  record->attacks_b = 0x5678;
  record->move = 99;
  const UndoRecord before = *position.state();
  UndoRecord undo;
  make_null_move<BLACK>(record, &undo);
  // The same board with White to move and no en-passant square.
  Position expected = position;
  expected.ep_square = 0;
  EXPECT_EQ(position.key, compute_key(&expected, WHITE));
  EXPECT_EQ(position.ep_square, 0);
  EXPECT_EQ(position.halfmove_clock, before.halfmove_clock + 1);
  EXPECT_EQ(position.history_count, before.history_count + 1);
  EXPECT_EQ(position.key_history[before.history_count], before.key);
  EXPECT_EQ(record->move, 0u);
  const PlyRecord* child = record + 1;
  EXPECT_EQ(child->static_eval, -37);
  EXPECT_EQ(child->positional, -12);
  EXPECT_EQ(child->estimated, 1);
  EXPECT_EQ(child->attacks_w, 0x1234u);
  EXPECT_EQ(child->attacks_b, 0x5678u);
  unmake_null_move(&undo);
  EXPECT_EQ(position.key, before.key);
  EXPECT_EQ(position.ep_square, before.ep_square);
  EXPECT_EQ(position.halfmove_clock, before.halfmove_clock);
  EXPECT_EQ(position.history_count, before.history_count);
}

TEST(ZeroWindowNullMove, ConditionsAndMarginSteps) {
  ZeroWindowProbe probe{false, 0, 0, -1, false, 0, 0};
  ASSERT_NE(node_search_setup("4k3/8/8/8/8/8/4P3/4K2N w - - 0 1"), nullptr);
  EXPECT_TRUE(null_move_allowed<WHITE>(probe, CUT, 50, 50));
  EXPECT_FALSE(null_move_allowed<WHITE>(probe, CUT, 49, 50));
  EXPECT_FALSE(null_move_allowed<WHITE>(probe, CUT | NODE_NO_NULL, 50, 50));
  EXPECT_FALSE(null_move_allowed<BLACK>(probe, CUT, 50, 50));  // Black has only its king
  probe.null_vetoed = true;
  EXPECT_FALSE(null_move_allowed<WHITE>(probe, CUT, 50, 50));

  const struct {
    int above_beta, steps;
  } steps[] = {{0, 0}, {29, 0}, {30, 1}, {49, 1}, {50, 2}, {149, 2}, {150, 3}, {1000, 3}};
  for (const auto& s : steps) EXPECT_EQ(null_move_margin_steps(100 + s.above_beta, 100), s.steps) << s.above_beta;
}

TEST(ZeroWindowFlags, FirstLineReleaseAndChildFlags) {
  ASSERT_NE(node_search_setup(START), nullptr);
  PlyRecord* record = node_at(1);
  ZeroWindowProbe probe{false, 0, 0, -1, false, 6, 4};
  const uint32_t first_all = NODE_FIRST_LINE;
  (record - 1)->move = 0;  // answers a null move
  EXPECT_EQ(release_first_line(first_all, record, probe), 0u);
  EXPECT_EQ(release_first_line(first_all | NODE_CUT, record, probe), first_all | NODE_CUT);
  EXPECT_EQ(release_first_line(first_all | NODE_NEUTRAL, record, probe), first_all | NODE_NEUTRAL);
  probe.deepest_upper = 6;
  EXPECT_EQ(release_first_line(first_all, record, probe), first_all);
  probe.deepest_upper = 4;
  (record - 1)->move = make_square_move(12, 28);
  EXPECT_EQ(release_first_line(first_all, record, probe), first_all);

  EXPECT_EQ(child_flags(NODE_CUT | NODE_NO_NULL | NODE_FIRST_LINE | 2 * NODE_EXT_UNIT),
            NODE_FIRST_LINE | 2 * NODE_EXT_UNIT);
  EXPECT_EQ(child_flags(NODE_NEUTRAL), NODE_NEUTRAL | NODE_CUT);
  EXPECT_TRUE(expected_cut_node(NODE_CUT | NODE_FIRST_LINE));
  EXPECT_FALSE(expected_cut_node(NEUTRAL_CUT));
  EXPECT_TRUE(expected_all_node(NODE_FIRST_LINE));
  EXPECT_FALSE(expected_all_node(NODE_NEUTRAL));
  EXPECT_EQ(child_credit(make_square_move(12, 28), 1), 0);
  EXPECT_EQ(child_credit(make_square_move(12, 28) | 1ULL << 49, 1), 1);
}

TEST(ZeroWindowMoves, PassedPawnExtension) {
  struct Case {
    const char* fen;
    int from, to;
    int extension;
  } cases[] = {
      {"4k3/8/8/1P6/8/8/8/4K3 w - - 0 1", 33, 41, 1},      // b5-b6, nothing in the way
      {"4k3/1p6/8/1P6/8/8/8/4K3 w - - 0 1", 33, 41, 0},    // b7 blocks
      {"4k3/p7/8/1P6/8/8/8/4K3 w - - 0 1", 33, 41, 0},     // a7 takes on b6, no defender
      {"4k3/p7/8/1PP5/8/8/8/4K3 w - - 0 1", 33, 41, 1},    // c5 retakes, c7 free
      {"4k3/p1p5/8/PP6/8/8/8/4K3 w - - 0 1", 33, 41, 0},   // both attackers there: both defenders needed
      {"4k3/p1p5/8/PPP5/8/8/8/4K3 w - - 0 1", 33, 41, 1},
      {"4k3/8/8/8/1P6/8/8/4K3 w - - 0 1", 25, 33, 0},      // from the fourth rank: never
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 49, 57, 0},      // to the last rank: nothing attacks it,
      {"4k3/PPP5/8/8/8/8/8/4K3 w - - 0 1", 49, 57, 1},     //   so both defenders must stand
      {"4k3/8/8/8/8/1p6/8/4K3 b - - 0 1", 17, 9, 1},       // Black b3-b2
      {"4k3/8/8/8/1p6/8/2P5/4K3 b - - 0 1", 25, 17, 0},    // Black b4-b3, c2 takes
      {"4k3/8/8/1p6/8/8/8/4K3 b - - 0 1", 33, 25, 0},      // Black from its fifth rank: never
  };
  for (const Case& c : cases) {
    ASSERT_NE(node_search_setup(c.fen), nullptr) << c.fen;
    const Move m = make_square_move(c.from, c.to) | 3 << 6;  // a pawn move
    const int e = side_to_move == WHITE ? passed_pawn_extension<WHITE>(m) : passed_pawn_extension<BLACK>(m);
    EXPECT_EQ(e, c.extension) << c.fen << " " << c.from << "-" << c.to;
  }
}

TEST(ZeroWindowMoves, ReversalSkip) {
  ASSERT_NE(node_search_setup(START), nullptr);
  PlyRecord* record = node_at(2);
  const Move g1f3 = QUIET_KNIGHT ^ make_square_move(6, 21);
  const Move f3g1 = QUIET_KNIGHT ^ make_square_move(21, 6);
  struct Case {
    Move earlier, m;
    int beta, clock;
    bool skip;
  } cases[] = {
      {g1f3, f3g1, 1, 2, true},
      {g1f3, f3g1, 0, 2, false},                          // hoping for no more than a draw
      {g1f3, f3g1, 1, 1, false},                          // the earlier move was not reversible
      {g1f3 | 2ULL << 27, f3g1, 1, 2, false},             // it captured a piece
      {g1f3, f3g1 | 1ULL << 52, 1, 2, false},             // the move back captures
      {g1f3, QUIET_KNIGHT ^ make_square_move(21, 11), 1, 2, false},
  };
  for (const Case& c : cases) {
    (record - 2)->move = c.earlier;
    position.halfmove_clock = c.clock;
    EXPECT_EQ(reversal_skip(c.m, record, c.beta), c.skip) << c.beta << " " << c.clock;
  }
  // The root's record has no own move two plies back.
  position.halfmove_clock = 2;
  EXPECT_EQ(move_two_plies_back(node_at(0)), 0u);
  EXPECT_FALSE(reversal_skip(f3g1, node_at(0), 1));
}

TEST(ZeroWindowMoves, ExchangePruning) {
  // The knight on d2: c4 is taken by the d5 pawn, b3 is safe.
  ASSERT_NE(node_search_setup("4k3/8/8/3p4/8/8/3N4/4K3 w - - 0 1"), nullptr);
  PlyRecord* record = node_at(0);
  const Move to_c4 = QUIET_KNIGHT ^ make_square_move(11, 26);
  const Move to_b3 = QUIET_KNIGHT ^ make_square_move(11, 17);
  record->recapture_mask = ~0ULL;
  EXPECT_TRUE(exchange_prunable<WHITE>(to_c4, 14, 14, record));
  EXPECT_FALSE(exchange_prunable<WHITE>(to_c4, 15, 14, record));
  EXPECT_TRUE(exchange_prunable<WHITE>(to_c4, 16, 16, record));
  EXPECT_FALSE(exchange_prunable<WHITE>(to_b3, 8, 14, record));
  EXPECT_FALSE(exchange_prunable<WHITE>(to_c4 | MOVE_CHECK, 6, 14, record));  // checks stay, but near the leaves
  EXPECT_TRUE(exchange_prunable<WHITE>(to_c4 | MOVE_CHECK, 4, 14, record));
  EXPECT_FALSE(exchange_prunable<WHITE>(to_c4 | 1ULL << 49, 8, 14, record));  // a keyed move
  record->recapture_mask = ~square_bit(11);  // the knight may uncover a check: not tested
  EXPECT_FALSE(exchange_prunable<WHITE>(to_c4, 8, 14, record));
}

TEST(ZeroWindowMoves, ReductionAndExtensionResearchRules) {
  const Move quiet = QUIET_KNIGHT ^ make_square_move(6, 21);
  EXPECT_FALSE(late_move_reducible(0, PICK_QUIETS, quiet, 3, ALL));
  EXPECT_TRUE(late_move_reducible(0, PICK_QUIETS, quiet, 4, ALL));
  EXPECT_TRUE(late_move_reducible(0, PICK_QUIETS_SLOTS, quiet, 0, CUT));
  EXPECT_FALSE(late_move_reducible(0, PICK_QUIETS, quiet, 0, NEUTRAL_CUT));
  EXPECT_FALSE(late_move_reducible(0, PICK_DEFERRED, quiet, 9, ALL));
  EXPECT_FALSE(late_move_reducible(0x1234, PICK_QUIETS, quiet, 9, ALL));
  EXPECT_FALSE(late_move_reducible(0, PICK_QUIETS, quiet | 1ULL << 30, 9, ALL));

  EXPECT_TRUE(check_extension_research(CUT, 5, 49));
  EXPECT_FALSE(check_extension_research(CUT, 4, 49));
  EXPECT_FALSE(check_extension_research(CUT, 5, 50));
  EXPECT_FALSE(check_extension_research(ALL, 5, 10));
  EXPECT_TRUE(check_extension_research(CUT | 2 * NODE_EXT_UNIT, 5, 10));
  EXPECT_FALSE(check_extension_research(CUT | 3 * NODE_EXT_UNIT, 5, 10));
  EXPECT_TRUE(late_extension_research(CUT, 7, 99));
  EXPECT_FALSE(late_extension_research(CUT, 6, 99));
  EXPECT_FALSE(late_extension_research(CUT, 7, 100));

  // While the path has fewer than three extension re-searches the move is searched two half
  // plies deeper and counts one more; after that at its own depth.
  ResearchStep s = late_extension_step(9, CUT | 2 * NODE_EXT_UNIT);
  EXPECT_EQ(s.depth, 11);
  EXPECT_EQ(s.flags, 3 * NODE_EXT_UNIT);
  s = late_extension_step(9, CUT | NODE_NO_NULL | 3 * NODE_EXT_UNIT);
  EXPECT_EQ(s.depth, 9);
  EXPECT_EQ(s.flags, 3 * NODE_EXT_UNIT);
}

// After 1.Qf6 Qxf6 2.Bxf6 Black is mated only in three more moves (2...Kg6 3.Qxg7+ Kf5 4.Qg5#):
// mated at ply 5 from a root at ply 1. Every other move is mated sooner, and the zero-window
// searches prune or never generate some of the moves near the leaves. A node that left moves
// out must not fail low with a mated score below that truth: its parent would claim a faster
// mate. The same for the node in check after 3.Qxg7+ (mated at ply 3).
TEST(ZeroWindowMates, NoMatedFailLowFromANodeThatLeftMovesOut) {
  const char* AFTER_BXF6 = "8/2Q3pk/4pB2/7p/pp4b1/3P3P/PP6/K3R3 b - - 0 32";
  const char* AFTER_QXG7 = "8/6Q1/4pBk1/7p/pp4b1/3P3P/PP6/K3R3 b - - 0 33";
  using Search = int (*)(int beta, int depth, PlyRecord* record);
  struct Case {
    const char* kind;
    const char* fen;
    int mated_at;  // the ply of the true mate
    int depth;
    Search search;
  };
  const Search shallow = [](int b, int d, PlyRecord* r) { return search_scout_shallow_b(b, d, r, 0); };
  const Search scout = [](int b, int d, PlyRecord* r) { return search_scout_b(b, d, r, 0, NODE_CUT, 2, 0); };
  const Search deep = [](int b, int d, PlyRecord* r) { return search_scout_deep_b(b, d, r, 0, NODE_CUT, 2, 0); };
  const Search check = [](int b, int d, PlyRecord* r) { return search_check_shallow_b(b, d, r, 0); };
  const Case cases[] = {
      {"scout shallow", AFTER_BXF6, 5, 2, shallow},  {"scout shallow", AFTER_BXF6, 5, 4, shallow},
      {"scout shallow", AFTER_BXF6, 5, 5, shallow},  {"scout", AFTER_BXF6, 5, 8, scout},
      {"scout", AFTER_BXF6, 5, 10, scout},           {"scout deep", AFTER_BXF6, 5, 12, deep},
      {"check shallow", AFTER_QXG7, 3, 4, check},    {"check shallow", AFTER_QXG7, 3, 5, check},
  };
  for (const Case& c : cases) {
    PlyRecord* root = node_search_setup(c.fen);
    // The parent's move counts as its hash move: no static cut, as along a searched line.
    ply_stack[0].move = MOVE_HASH | make_square_move(0, 1);
    const int beta = c.mated_at - MATE_VALUE - 1;
    const int result = c.search(beta, c.depth, root);
    EXPECT_FALSE(result < beta && result < -MATE_THRESHOLD) << c.kind << " depth " << c.depth << " result " << result;
  }
}
