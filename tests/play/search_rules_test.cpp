// Board rules of the PV search: the pawn test of its extensions, the wrong-bishop draw and the
// repetition test of every node.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "frontend/globals.h"
#include "position/fen.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"

namespace {

void set(const char* fen) { ASSERT_TRUE(parse_fen(fen)) << fen; }

TEST(PawnTest, TableForAWhitePawnOnE5) {
  constexpr int E5 = 36;
  struct Case {
    const char* fen;
    bool passes;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},          // nothing in the way
      {"4k3/3p4/8/8/8/8/8/4K3 w - - 0 1", false},       // a pawn two ranks ahead on a neighbour file
      {"4k3/8/4p3/8/8/8/8/4K3 w - - 0 1", false},       // directly in front
      {"4k3/8/3p4/8/8/8/8/4K3 w - - 0 1", false},       // attacked once, not defended
      {"4k3/8/3p4/8/3P4/8/8/4K3 w - - 0 1", true},      // attacked once, defended
      {"4k3/8/3p1p2/8/3P4/8/8/4K3 w - - 0 1", false},   // attacked twice, defended once
      {"4k3/8/3p1p2/8/3P1P2/8/8/4K3 w - - 0 1", true},  // attacked twice, defended twice
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", true},        // a defender alone does not matter
      {"4k3/8/8/2p5/8/8/8/4K3 w - - 0 1", true},        // a pawn beside, not ahead, on c5
  };
  for (const Case& c : cases) {
    set(c.fen);
    EXPECT_EQ(pawn_test_w(E5), c.passes) << c.fen;
  }
}

TEST(PawnTest, BlackMirror) {
  constexpr int D4 = 27;
  set("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_TRUE(pawn_test_b(D4));
  set("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");  // e2 is two ranks ahead for Black on a neighbour file
  EXPECT_FALSE(pawn_test_b(D4));
  set("4k3/8/8/2p5/8/4P3/8/4K3 b - - 0 1");  // e3 attacks d4, c5 defends it
  EXPECT_TRUE(pawn_test_b(D4));
}

TEST(WrongBishop, CornersAndColours) {
  struct Case {
    const char* fen;
    bool white_draw, black_draw;
  } cases[] = {
      {"7k/8/8/8/8/8/7P/5B1K w - - 0 1", true, false},   // light bishop, h-pawn, king in the corner
      {"7k/8/8/8/8/8/7P/6BK w - - 0 1", false, false},   // the right bishop
      {"6k1/8/8/8/8/8/7P/5B1K w - - 0 1", true, false},  // g8 counts as the corner too
      {"5k2/8/8/8/8/8/7P/5B1K w - - 0 1", false, false}, // king outside the corner
      {"7k/8/8/8/8/8/6PP/5B1K w - - 0 1", false, false}, // a g-pawn as well
      {"7k/8/8/8/8/8/7P/4NB1K w - - 0 1", false, false}, // a knight
      {"k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", true, false},  // dark bishop, a-pawn
      {"k7/8/8/8/8/8/8/2B1K3 w - - 0 1", true, false},   // no pawn at all still counts
      {"5b1k/7p/8/8/8/8/8/7K b - - 0 1", false, true},   // Black: dark bishop, h-pawn, h1
      {"2b1k3/p7/8/8/8/8/8/K7 b - - 0 1", false, true},  // Black a-pawn queens on a1 (dark): c8 is light
      {"3bk3/p7/8/8/8/8/8/K7 b - - 0 1", false, false},  // d8 is dark: the right bishop
  };
  for (const Case& c : cases) {
    set(c.fen);
    EXPECT_EQ(wrong_bishop_draw_w(), c.white_draw) << c.fen;
    EXPECT_EQ(wrong_bishop_draw_b(), c.black_draw) << c.fen;
  }
}

TEST(Repetition, OneEarlierOccurrenceWithinTheReversibleMoves) {
  struct Case {
    const char* command;
    bool draw;
  } cases[] = {
      {"position startpos moves g1f3 g8f6 f3g1 f6g8", true},
      {"position startpos moves g1f3 g8f6 f3g1", false},
      {"position startpos moves e2e4 g8f6 g1f3 f6g8 f3g1", true},  // back to the position after e2e4
      {"position startpos moves e2e4 g8f6 g1f3 f6g8", false},
      {"position startpos moves e2e4 e7e5 g1f3 g8f6 f3g1 f6g8", true},
      // Counted from the last pawn move on.
      {"position startpos moves g1f3 g8f6 f3g1 e7e6 g1f3 f8e7 f3g1 e7f8", true},
      {"position startpos moves g1f3 g8f6 f3g1 e7e6 g1f3 f8e7 f3g1", false},
  };
  for (const Case& c : cases) {
    apply_position_command(c.command, html_move_rows);
    EXPECT_EQ(repetition_draw(), c.draw) << c.command;
  }
}

}  // namespace

// Lists drawn from a few key values, so equal words are common: each step takes the largest
// remaining word into its place and keeps the others after it.
TEST(SelectLargest, StepsThroughListsWithManyTiesInDescendingOrder) {
  uint64_t seed = 0x2545f4914f6cdd1dull;
  for (int length : {1, 2, 3, 5, 8, 17, 40, 90}) {
    for (int round = 0; round < 20; ++round) {
      Move list[100];
      std::vector<Move> words;
      for (int i = 0; i < length; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        list[i] = ((seed >> 60) << 44) | ((seed >> 58) & 3) | 1;
        words.push_back(list[i]);
      }
      list[length] = 0;
      std::sort(words.begin(), words.end(), std::greater<Move>());
      for (int i = 0; i < length; ++i) {
        ASSERT_EQ(select_largest(list, i), words[i]) << "length " << length << " step " << i;
        std::vector<Move> now(list, list + length);
        std::sort(now.begin(), now.end(), std::greater<Move>());
        ASSERT_EQ(now, words) << "the list lost or doubled a word at step " << i;
        ASSERT_EQ(std::vector<Move>(list, list + i + 1), std::vector<Move>(words.begin(), words.begin() + i + 1));
      }
      EXPECT_EQ(select_largest(list, length), 0u);
    }
  }
}
