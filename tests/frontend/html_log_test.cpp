// The texts and rows of the HTML log, written into a temporary file in place of the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "position/fen.h"
#include "position/move.h"
#include "position/position.h"
#include "search/ply_record.h"
#include "search/root_driver.h"
#include "search/root_search.h"

namespace {

// Points the log at a temporary file for one test and gives back what was written.
class HtmlRows : public ::testing::Test {
 protected:
  void SetUp() override {
    html_log = std::tmpfile();
    ASSERT_NE(html_log, nullptr);
    html_pv_row[0] = html_failed_row[0] = html_pending_sample[0] = 0;
    html_failed_move = 0;
    html_max_depth = 0;
    saved_root = ply_stack[1];
    saved_line = root_moves[0];
    saved_side = side_to_move;
    side_to_move = WHITE;
  }
  void TearDown() override {
    std::fclose(html_log);
    html_log = nullptr;
    ply_stack[1] = saved_root;
    root_moves[0] = saved_line;
    side_to_move = saved_side;
  }
  std::string written() {
    std::fflush(html_log);
    std::string text;
    std::rewind(html_log);
    for (int c; (c = std::fgetc(html_log)) != EOF;) text += char(c);
    return text;
  }
  PlyRecord saved_root;
  RootMove saved_line;
  int saved_side;
};

RootMove line(const char* move, int depth, int score, uint64_t time, const char* html) {
  RootMove r{};
  r.move = parse_move_plain(move, false);
  r.depth = depth;
  r.score = score;
  r.time = time;
  std::snprintf(r.html_pv, sizeof r.html_pv, "%s", html);
  return r;
}

std::string cells(const char* depth, const char* score, const char* time, const char* html) {
  return std::string("<font style=\"width:35px\">") + depth + "</font><font style=\"width:76px\">" + score +
         "</font><font style=\"width:76px\">" + time + "</font>" + html + "<br>\n";
}

TEST(HtmlTexts, TimeCells) {
  struct Case {
    uint64_t ms;
    const char* text;
  } cases[] = {{0, "0:00"},          {999, "0:00"},          {61000, "1:01"}, {3599999, "59:59"},
               {3600000, "1:00:00"}, {3900000, "1:05:00"},   {36061000, "10:01:01"}};
  for (const Case& c : cases) {
    char text[32];
    html_time_text(c.ms, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ms;
  }
}

// Scores from White's view; mates counted in moves as the info lines count them.
TEST(HtmlTexts, SampleScores) {
  struct Case {
    int score, bound, ply, colour;
    const char* text;
  } cases[] = {
      {105, 0, 3, WHITE, "+1.05"},     {105, 0, 3, BLACK, "-1.05"},    {-20, 0, 2, WHITE, "-0.20"},
      {0, 1, 2, WHITE, "+0.00"},       {30, 30, 3, WHITE, "+0.30`--"}, {30, 30, 2, BLACK, "-0.30`!"},
      {8000, 0, 3, WHITE, "+80.00"},   {8159, 0, 3, WHITE, "#1"},      {8157, 0, 3, WHITE, "#2"},
      {8159, 0, 2, BLACK, "#-1"},      {-8158, 0, 3, WHITE, "#-1"},    {-8158, 0, 3, BLACK, "#1"},
      {-8160, 0, 3, WHITE, "#-1"},     {-8156, -8156, 3, WHITE, "#-2`--"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(html_score_text(c.score, c.bound, &ply_stack[c.ply], c.colour), c.text)
        << c.score << " ply " << c.ply << " colour " << c.colour;
}

TEST(HtmlTexts, TitleSuffix) {
  struct Case {
    const char* program;
    const char* suffix;
  } cases[] = {
      {"./engine64", " engine64"},
      {"/usr/games/zelvo", ""},
      {"/opt/Zelvo 4.1/Zelvo 4.1.exe", " 4"},
      {"C:\\engines\\My Zelvo.exe", ""},
      {"/tmp/a<b>&\"c", " abc"},  // nothing that would open markup in the title
  };
  for (const Case& c : cases) {
    char suffix[128];
    html_title_suffix(c.program, suffix, sizeof suffix);
    EXPECT_STREQ(suffix, c.suffix) << c.program;
  }
}

// White moves start a number; a game from a FEN with Black to move numbers as if White had
// moved first, so that Black's reply and White's next move do not share a number.
TEST(HtmlTexts, MoveNumbers) {
  const int saved = game_ply_count;
  struct Case {
    int game_plies, root_side, plies, number;
  } cases[] = {
      {0, WHITE, 0, 1}, {0, WHITE, 1, 1}, {0, WHITE, 2, 2}, {1, BLACK, 0, 1}, {1, BLACK, 1, 2},
      {0, BLACK, 0, 1}, {0, BLACK, 1, 2}, {3, BLACK, 0, 2}, {3, BLACK, 1, 3}, {4, WHITE, 1, 3},
  };
  for (const Case& c : cases) {
    game_ply_count = c.game_plies;
    EXPECT_EQ(html_move_number(c.plies, c.root_side), c.number) << c.game_plies << " " << c.plies;
  }
  game_ply_count = saved;
}

TEST(HtmlTexts, SampleLineInFigurines) {
  const PlyRecord saved[4] = {ply_stack[0], ply_stack[1], ply_stack[2], ply_stack[3]};
  const int saved_plies = game_ply_count;
  game_ply_count = 0;
  ply_stack[1].side = WHITE;
  ply_stack[1].move = parse_move_plain("e2e4", false);
  std::strcpy(ply_stack[1].move_figurine, "e4");
  ply_stack[1].extension = 0;
  ply_stack[2].move = parse_move_plain("e7e5", false);
  std::strcpy(ply_stack[2].move_figurine, "e5");
  ply_stack[2].extension = 4;  // a forced reply is brown
  const Move knight = parse_move_plain("g1f3", false);
  char html[HTML_PV_CHARS];
  EXPECT_STREQ(build_sample_text(1, false, &ply_stack[3], knight, "kf3", html, WHITE, true),
               "isbetter e2e4 e7e5 g1f3");
  EXPECT_STREQ(html, "1.e4`<font style=\"color:brown\">e5</font> <font style=\"color:green\">2.kf3`!</font>");
  ply_stack[2].extension = 0;
  build_sample_text(1, false, &ply_stack[2], ply_stack[2].move, "e5", html, BLACK, false);
  EXPECT_STREQ(html, "1.e4`<font style=\"color:red\">e5`?</font>");
  // A line that starts with a Black move opens with the number and an empty White move.
  ply_stack[1].side = BLACK;
  game_ply_count = 1;
  std::strcpy(ply_stack[1].move_figurine, "Kc6");
  build_sample_text(1, false, &ply_stack[2], knight, "kf3", html, WHITE, true);
  EXPECT_STREQ(html, "1.>`Kc6 <font style=\"color:green\">2.kf3`!</font>");
  for (int i = 0; i < 4; i++) ply_stack[i] = saved[i];
  game_ply_count = saved_plies;
}

TEST_F(HtmlRows, FailedLowRow) {
  const Move move = parse_move_plain("e2e4", false);
  prepare_html_row(move, 20, 105, 3900000, "1.e4");
  EXPECT_EQ(std::string(html_failed_row), cells("7", "+1.05--", "1:05:00", "1.e4"));
  EXPECT_EQ(html_max_depth, 0) << "preparing takes no depth";
  // A depth the page already shows gets an empty cell; mates keep the centipawn form; the
  // score turns to White's view with Black to move.
  html_max_depth = 20;
  side_to_move = BLACK;
  prepare_html_row(move, 20, 8100, 1000, "x");
  EXPECT_EQ(std::string(html_failed_row), cells("", "-81.00--", "0:01", "x"));
  EXPECT_EQ(written(), "") << "a prepared row waits";
}

TEST_F(HtmlRows, LineRows) {
  const RootMove quick = line("e2e4", 16, 20, 150, "1.e4");
  const RootMove late = line("d2d4", 16, -8156, 250, "1.d4");
  ply_stack[1].move = quick.move;
  root_moves[0] = quick;
  write_html_line_row(quick, 0);
  EXPECT_EQ(written(), "") << "a line under 200 ms waits while the root searches it";
  EXPECT_EQ(std::string(html_pv_row), cells("5", "+0.20", "0:00", "1.e4"));
  // The next line writes the waiting one, then its own; its depth was shown already.
  write_html_line_row(late, 0);
  EXPECT_EQ(written(), cells("5", "+0.20", "0:00", "1.e4") + cells("", "#-2", "0:00", "1.d4"));
  EXPECT_EQ(html_pv_row[0], 0);
}

TEST_F(HtmlRows, QuickLineOfAnotherRootMoveIsDropped) {
  const RootMove quick = line("e2e4", 16, 20, 150, "1.e4");
  root_moves[0] = quick;
  ply_stack[1].move = parse_move_plain("d2d4", false);
  write_html_line_row(quick, 0);
  EXPECT_EQ(html_pv_row[0], 0);
  EXPECT_EQ(written(), "");
}

TEST_F(HtmlRows, FailedLowRowIsWrittenWhenAnotherMoveTakesOver) {
  prepare_html_row(parse_move_plain("e2e4", false), 18, 10, 300, "1.e4");
  write_html_line_row(line("e2e4", 18, -30, 400, "1.e4"), 0);
  EXPECT_EQ(written(), cells("6", "-0.30", "0:00", "1.e4")) << "the same move: the failed row is dropped";
  prepare_html_row(parse_move_plain("e2e4", false), 20, 10, 500, "1.e4");
  write_html_line_row(line("g1f3", 20, 15, 600, "1.kf3"), 0);
  EXPECT_EQ(written(), cells("6", "-0.30", "0:00", "1.e4") + cells("7", "+0.10--", "0:00", "1.e4") +
                           cells("", "+0.15", "0:00", "1.kf3"));
}

TEST_F(HtmlRows, RowsLeaveOutBoundsAndShallowLines) {
  RootMove bound = line("e2e4", 20, 30, 500, "1.e4");
  bound.lower = 1;
  write_html_line_row(bound, 0);
  bound.lower = 0;
  bound.upper = 1;
  write_html_line_row(bound, 0);
  write_html_line_row(line("e2e4", 12, 30, 500, "1.e4"), 0);
  EXPECT_EQ(written(), "");
}

TEST_F(HtmlRows, SampleRowWritesTheWaitingLineFirst) {
  const RootMove quick = line("e2e4", 16, 20, 150, "1.e4");
  ply_stack[1].move = quick.move;
  root_moves[0] = quick;
  write_html_line_row(quick, 0);
  const int saved_depth = iteration_depth;
  iteration_depth = 24;
  write_html_sample_row("1.e4`e5", "+0.20", "`", "2.kf3");
  write_html_sample_row("1.e4`c5", "+0.25", "`", "");
  iteration_depth = saved_depth;
  EXPECT_EQ(written(), cells("5", "+0.20", "0:00", "1.e4") +
                           "<font style=\"width:207px\">9</font>1.e4`e5`(`+0.20`)`2.kf3<br>\n"
                           "<font style=\"width:207px\"></font>1.e4`c5`(`+0.25`)`<br>\n");
}

// Long texts are cut at their buffers' ends, never past them.
TEST_F(HtmlRows, LongTextsStayInsideTheirRows) {
  std::string long_text(5000, 'k');
  prepare_html_row(1, 20, 0, 0, long_text.c_str());
  EXPECT_LT(std::strlen(html_failed_row), sizeof html_failed_row);
  write_html_sample_row(long_text.c_str(), long_text.c_str(), long_text.c_str(), long_text.c_str());
  EXPECT_LT(written().size(), (size_t)HTML_SAMPLE_ROW_CHARS);
}

TEST_F(HtmlRows, DiagramBytes) {
  ASSERT_TRUE(parse_fen("4k3/8/8/8/8/8/PPP5/QNBRK3 b - -"));
  // The four move rows stand beside ranks 4 to 1.
  for (int i = 0; i < 3; i++) html_move_rows[i][0] = 0;
  std::snprintf(html_move_rows[3], sizeof html_move_rows[3], "last row");
  write_html_diagram("<font style=\"color:green\">e4</font>");
  write_html_diagram("");
  finish_html_search();
  const std::string page = written();
  const std::string first = page.substr(0, page.find("{ABCDEFGH}"));
  // Rank 8: the label, a1-h8 colouring (h8 is dark), the Black king on the light e8 square.
  EXPECT_NE(first.find("\n[zzzzzzzz]<br>\n\x2a\x27\x23\x27\x23\xe8\x23\x27\x23\\'"), std::string::npos);
  // With Black to move the border mark stands on rank 7, which lists the material balance.
  EXPECT_NE(first.find("\x26\x23\x27\x23\x27\x23\x27\x23\x27~'<font style=\"font-size:16px\">mljkiii`:`</font><br>"),
            std::string::npos);
  EXPECT_NE(first.find("<br>\n\x5e\x27\x23\x27\x23\x27\x23\x27\x23\\'<font style=\"color:green\">e4</font><br>"),
            std::string::npos);
  // Rank 2 and rank 1: pawns and the pieces on dark and light squares, and the move rows.
  EXPECT_NE(first.find("\x93\xca\xcb\xca\x23\x27\x23\x27\x23\\'<br>"), std::string::npos);
  EXPECT_NE(first.find("\xac\xc7\xc2\xc1\xc4\xc9\x27\x23\x27\\'<font style=\"font-size:16px\">last row</font><br>"),
            std::string::npos);
  EXPECT_NE(first.find("4k3/8/8/8/8/8/PPP5/QNBRK3 b - -"), std::string::npos);
  // Each diagram opens the search's block; a second diagram closes the first block.
  const std::string end = "{ABCDEFGH}<br><br>\n<font style=\"font-size:16px\">\n</font>\n";
  ASSERT_GE(page.size(), end.size());
  EXPECT_EQ(page.substr(page.size() - end.size()), end);
  size_t opened = 0, closed = 0;
  for (size_t at = 0; (at = page.find("<font style=\"font-size:16px\">\n", at)) != std::string::npos; at++) opened++;
  for (size_t at = 0; (at = page.find("\n</font>\n", at)) != std::string::npos; at++) closed++;
  EXPECT_EQ(opened, 2u);
  EXPECT_EQ(closed, 2u);
  html_move_rows[3][0] = 0;
}

TEST(HtmlLog, ClosedLogWritesNothing) {
  ASSERT_EQ(html_log, nullptr);
  write_html_diagram("x");
  write_html_sample_row("a", "b", "c", "d");
  finish_html_search();
  close_html_log();
  EXPECT_EQ(html_log, nullptr);
}

}  // namespace
