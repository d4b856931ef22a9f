// The HTML form of a line walked from the hash table: colours, move numbers, figurines, and a
// walk made for the log alone that leaves the search's records and counters as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "position/fen.h"
#include "position/move.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/ply_record.h"
#include "search/root_driver.h"

namespace {

constexpr const char* LINE[] = {"e2e4", "e7e5", "g1f3", "b8c6"};

// The start position with the line stored in the hash table, move by move.
class HtmlWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hash_memory_allocate(1));
    clear_hash_table();
    set_hash_age(0);
    std::string command = "position startpos moves";
    for (int i = 1; i < 4; i++) {
      command += std::string(" ") + LINE[i - 1];
      apply_position_command(command.c_str(), html_move_rows);
      const Move m = parse_move_plain(LINE[i], false);
      store_hash_exact(position.key, (uint32_t)(move_from(m) << 10 | move_to(m)), 20, HASH_SCORE_BIAS);
    }
    apply_position_command("position startpos moves e2e4 e7e5 g1f3", html_move_rows);
    key_after_knight = position.key;
    apply_position_command("position startpos", html_move_rows);
    for (int i = 0; i < PLY_STACK_SIZE; i++) ply_stack[i].side = (i & 1) ? WHITE : BLACK;
    last_sample_move = 0;
    last_sample_key = 0;
  }
  void TearDown() override {
    last_sample_move = 0;
    apply_position_command("position startpos", html_move_rows);
  }
  uint64_t key_after_knight = 0;
};

TEST_F(HtmlWalk, FigurineLineOfAWalk) {
  const Move first = parse_move_plain("e2e4", false);
  struct Case {
    const char* what;
    bool with_first, green_first, red_first;
    int html_moves;
    bool sample_at_knight;
    const char* html;
  } cases[] = {
      {"plain", true, false, false, 14, false, "1.e4`e5 2.kf3`Kc6 "},
      {"red first", true, false, true, 14, false, "<font style=\"color:red\">1.e4`?</font>`e5 2.kf3`Kc6 "},
      {"green first", true, true, false, 14, false, "<font style=\"color:green\">1.e4`!</font>`e5 2.kf3`Kc6 "},
      {"two moves", true, false, false, 2, false, "1.e4`e5 "},
      {"without the first move", false, false, false, 14, false, "1.>`e5 2.kf3`Kc6 "},
      {"the sample row's move", true, false, false, 14, true,
       "1.e4`e5 <font style=\"color:green\">2.kf3`!</font>`Kc6 "},
  };
  for (const Case& c : cases) {
    last_sample_move = c.sample_at_knight ? parse_move_plain("g1f3", false) : 0;
    last_sample_key = c.sample_at_knight ? key_after_knight : 0;
    char html[HTML_PV_CHARS];
    const std::string text =
        build_pv_text(WHITE, first, &ply_stack[1], 30, c.html_moves, c.with_first, html, c.green_first, c.red_first);
    EXPECT_EQ(text, c.with_first ? "e2e4 e7e5 g1f3 b8c6" : "e7e5 g1f3 b8c6") << c.what;
    EXPECT_STREQ(html, c.html) << c.what;
  }
}

// The walk the search uses evaluates and records the line; the one made for the log alone
// writes the same HTML and touches nothing the search reads.
TEST_F(HtmlWalk, LogWalkLeavesTheSearchAlone) {
  const Move first = parse_move_plain("e2e4", false);
  static PlyRecord before[8];
  std::memset(&ply_stack[1], 0, 7 * sizeof(PlyRecord));
  for (int i = 0; i < 8; i++) ply_stack[i].side = (i & 1) ? WHITE : BLACK;
  std::memcpy(before, ply_stack, sizeof before);
  const uint64_t key = position.key;
  node_countdown = 100;
  char walked[HTML_PV_CHARS], logged[HTML_PV_CHARS];
  build_pv_html(WHITE, first, &ply_stack[1], 30, 14, true, logged, false, false);
  EXPECT_EQ(std::memcmp(before, ply_stack, sizeof before), 0);
  EXPECT_EQ(node_countdown, 100);
  EXPECT_EQ(position.key, key);
  build_pv_text(WHITE, first, &ply_stack[1], 30, 14, true, walked, false, false);
  EXPECT_STREQ(logged, walked);
  EXPECT_NE(std::memcmp(before, ply_stack, sizeof before), 0) << "the search's walk records the line";
  EXPECT_LT(node_countdown, 100) << "and counts its White moves";
  EXPECT_EQ(position.key, key);
}

}  // namespace
