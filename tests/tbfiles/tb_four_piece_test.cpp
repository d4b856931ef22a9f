// Generated four-piece tables checked through the engine: every stored value must be the best
// over the position's moves (tools/tbverify, written apart from the generator), plain and
// compressed. A wrong index, orientation or en-passant rule gives mismatches. The default run
// checks a sample of the queen against the rook (its moves lead only into three-piece tables);
// the long run every position of every four-piece table.
#include "tb_tables.h"

namespace {

void expect_no_mismatch(const std::string &tables, const char *every) {
  const std::string dir = generated_table_set(tables);
  const std::string prefix = ZELVO_RUN_PREFIX;
  for (const char *kind : {"plain", "emd"}) {
    const CommandRun r = run_command((prefix.empty() ? "" : prefix + " ") + ZELVO_TOOLS_DIR "/tbverify -e " + every +
                                     " " + dir + "/" + kind + " " + tables);
    EXPECT_EQ(r.status, 0) << kind << "\n" << r.out;
    EXPECT_NE(r.out.find("\n0 mismatches\n"), std::string::npos) << kind << "\n" << r.out;
    printf("%s\n%s", kind, r.out.c_str());
  }
}

TEST(TbFourPiece, SampledPositionsMatchTheirSuccessors) { expect_no_mismatch("kqkr", "199"); }

TEST(LongTbFourPiece, EveryPositionMatchesItsSuccessors) { expect_no_mismatch("4", "1"); }

// The longest mates with White to move, as published for these endings.
struct Published {
  const char *table;
  int moves;
};

void expect_published_longest_mates(const std::string &tables, const std::vector<Published> &cases) {
  const std::string report = generator_report(generated_table_set(tables));
  for (const Published &c : cases) {
    const auto mates = longest_mates(report, c.table);
    ASSERT_FALSE(mates.empty()) << c.table << report;
    EXPECT_EQ(mates[0].first, c.moves) << c.table;
  }
}

TEST(TbFourPiece, LongestMateIsThePublishedOne) { expect_published_longest_mates("kqkr", {{"kqkr", 35}}); }

TEST(LongTbFourPiece, LongestMatesAreThePublishedOnes) {
  expect_published_longest_mates("4", {{"kqkr", 35}, {"krkp", 26}, {"kbnk", 33}, {"krkn", 40}, {"krkb", 29},
                                       {"kqkn", 21}, {"kqkb", 17}, {"kqkp", 28}, {"kbbk", 19}, {"kppk", 32}});
}

}  // namespace
