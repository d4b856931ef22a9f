/*
 * Checks futility_margin row by row against fixed values, including counts below zero and far past
 * a row's end, which must give the value the case lists, and reads two table entries directly.
 */
#include "search/futility_table.h"

#include <gtest/gtest.h>

namespace {

TEST(FutilityTable, RowsByDepthPairAndCountsPastTheRowKeepItsLastValue) {
    struct Case { int row, count, want; } cases[] = {
        {0, 0, 30}, {1, 1, 22}, {0, 2, 14}, {1, 127, 14},
        {2, 2, 14}, {3, 3, -35}, {2, 90, -35},
        {4, 2, 3000}, {5, 3, -21},
        {6, 3, 3000}, {7, 4, -17},
        {8, 3, 3000}, {9, 4, 6},
        {10, 3, 3000}, {11, 4, 55}, {11, 127, 55},
        {11, 128, 55}, {3, 5000, -35}, {6, -1, 3000},  // counts beyond the row are clamped
    };
    for (const Case& c : cases) EXPECT_EQ(futility_margin(c.row, c.count), c.want) << c.row << " " << c.count;
    EXPECT_EQ(futility_table[10][0], 3000);
    EXPECT_EQ(futility_table[4][127], -21);
}

}  // namespace
