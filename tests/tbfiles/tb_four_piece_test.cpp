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

}  // namespace
