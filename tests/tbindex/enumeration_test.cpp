// Every legal placement of the three- and four-man tables through their index functions.
#include <gtest/gtest.h>

#include "placement_enumerator.h"
#include "tb_test_util.h"

namespace {

// `last_block_only`: only placements with the mover's king where the side's last king pair can
// put it, which holds the largest index: d4 in pawnless tables; d8 with pawns, or d1 when the
// side's lookup mirrors the ranks (side 1 with a pawn in the group) and for its en-passant range.
void expect_tight(int first_id, int last_id, bool last_block_only) {
  tb_init_enumerations();
  for (int id = first_id; id <= last_id; ++id)
    for (int side = 0; side < TB_SIDES; ++side) {
      const TbDescriptor& table = tb_descriptors[id];
      SCOPED_TRACE(std::string(table.name) + " side " + std::to_string(side));
      std::vector<std::pair<int, int>> kings;
      if (last_block_only) {
        bool pawns = std::string(table.name).find('p') != std::string::npos;
        for (int k = 0; k < 64; ++k) {
          if (pawns) {
            kings.push_back({tb_square("d1"), k});
            kings.push_back({tb_square("d8"), k});
          } else {
            kings.push_back({tb_square("d4"), k});
          }
        }
      }
      placement::Report report = placement::Enumerator(table, side, kings).run();
      ASSERT_TRUE(report.any);
      // Every stored length is the largest index of a legal position plus one.
      EXPECT_EQ(report.max_index + 1, table.length[side]);
    }
}

}  // namespace

TEST(IndexEnumeration, ThreeMenTablesEveryPlacement) { expect_tight(1, TB_LAST_ID_3_MEN, false); }

TEST(IndexEnumeration, FourMenTablesAroundTheLastKingPair) {
  expect_tight(TB_LAST_ID_3_MEN + 1, TB_LAST_ID_4_MEN, true);
}

TEST(LongIndexEnumeration, FourMenTablesEveryPlacement) { expect_tight(TB_LAST_ID_3_MEN + 1, TB_LAST_ID_4_MEN, false); }

// The last king-pair block of every five-man table side: kings d4 and h8 in pawnless tables, d8
// and h8 (or d1 and h1 where the side's lookup mirrors the ranks) with pawns.
TEST(LongIndexEnumeration, FiveMenTablesLastKingPair) {
  tb_init_enumerations();
  for (int id = TB_LAST_ID_4_MEN + 1; id <= TB_LAST_ID_5_MEN; ++id)
    for (int side = 0; side < TB_SIDES; ++side) {
      const TbDescriptor& table = tb_descriptors[id];
      SCOPED_TRACE(std::string(table.name) + " side " + std::to_string(side));
      bool pawns = std::string(table.name).find('p') != std::string::npos;
      std::vector<std::pair<int, int>> kings;
      if (pawns)
        kings = {{tb_square("d8"), tb_square("h8")}, {tb_square("d1"), tb_square("h1")}};
      else
        kings = {{tb_square("d4"), tb_square("h8")}};
      placement::Report report = placement::Enumerator(table, side, kings).run();
      ASSERT_TRUE(report.any);
      EXPECT_EQ(report.max_index + 1, table.length[side]);
    }
}
