// The fixture itself: a node search called on it finds a mate in one and keeps the board.
#include <gtest/gtest.h>

#include "node_fixture.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/node_searches.h"

TEST(NodeFixture, ZeroWindowSearchSeesMateInOneAndRestoresTheBoard) {
  // Back-rank mate: Re1-e8.
  const char* fen = "6k1/5ppp/8/8/8/8/8/4R1K1 w - - 0 1";
  PlyRecord* root = node_search_setup(fen);
  ASSERT_NE(root, nullptr);
  const uint64_t key = position.key;
  // The mate is found at the child of the root (ply index 2 gives mate at 8161 - 3).
  const int score = search_scout_w(MATE_THRESHOLD, 8, root, 0, NODE_CUT, 2, 0);
  EXPECT_GE(score, MATE_THRESHOLD);
  EXPECT_EQ(position.key, key);
}
