// Auto-play's result text: the score, or "00" where the engine's own rules call the game drawn.
#include <gtest/gtest.h>

#include "search/best_move.h"

namespace {

// Each row gives the expected text and material sum; the sums fit weights of 3 for each of the
// first two counts, 5 and 9 for the next two and none for the last, as {0, 0, 2, 1, 5} sums 10 + 9
// = 19.
TEST(AutoPlayResult, Table) {
  struct Case {
    const char* what;
    AutoPlayMaterial material;
    bool has_move, drawn;
    int score;
    const char* text;
    int sum;
  } cases[] = {
      {"K+B against K+N, small score", {1, 1, 0, 0, 0}, true, false, 12, "00", 6},
      {"K+B against K+N, score 300", {1, 1, 0, 0, 0}, true, false, 300, "300", 6},
      {"K+B+N against K: minors differ by two", {2, 0, 0, 0, 0}, true, false, 12, "12", 6},
      {"score 249 still drawish", {1, 0, 0, 0, 0}, true, false, -249, "00", 3},
      {"score 250 is not", {1, 0, 0, 0, 0}, true, false, -250, "-250", 3},
      {"a pawn keeps the game on", {1, 1, 0, 0, 1}, true, false, 12, "12", 6},
      {"a rook keeps the game on", {0, 0, 1, 0, 0}, true, false, 12, "12", 5},
      {"four minors sum to 12", {2, 2, 0, 0, 0}, true, false, 12, "12", 12},
      {"drawn by rule (fifty moves, repetition, tablebase)", {0, 0, 2, 1, 5}, true, true, 0, "00", 19},
      {"no move", {0, 0, 2, 1, 5}, false, false, -8160, "00", 19},
  };
  for (const Case& c : cases) {
    char text[24];
    // Without a move the text is 00 whatever the score, as the last row with -8160 shows.
    auto_play_result(text, sizeof text, c.has_move, c.score, c.drawn, c.material);
    EXPECT_STREQ(text, c.text) << c.what;
    // The sum is checked apart from the text, since the rook row keeps its score with a sum of
    // only 5.
    EXPECT_EQ(auto_play_material_sum(c.material), c.sum) << c.what;
  }
}

}  // namespace
