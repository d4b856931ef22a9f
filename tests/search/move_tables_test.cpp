#include "search/move_tables.h"

#include <gtest/gtest.h>

namespace {

// Quiet move words: to | type << 6 | check << 9 | from << 10, with some key bits above.
constexpr uint64_t move_word(int from, int to, int type, bool check = false, uint64_t key = 0) {
    return uint64_t(to) | uint64_t(type) << 6 | uint64_t(check) << 9 | uint64_t(from) << 10 | key << 32;
}

class MoveTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_search_tables();
        node = &ply_stack[5];
        ply_stack[4].move = move_word(52, 36, 3);  // the opponent's e7-e5
    }
    PlyRecord* node;
};

TEST_F(MoveTablesTest, CutoffRemembersCountermovesNewestFirst) {
    const uint64_t prev = ply_stack[4].move;
    const uint64_t a = move_word(6, 21, 1, true, 0x1234), b = move_word(5, 26, 2);
    update_on_cutoff_w(a, 8, node, 0);
    EXPECT_EQ(countermoves_w[prev & 0x1ff][0], a & 0xfdff);  // the check bit and key are not kept
    EXPECT_EQ(countermoves_w[prev & 0x1ff][1], 0);
    update_on_cutoff_w(b, 8, node, 0);
    EXPECT_EQ(countermoves_w[prev & 0x1ff][0], b & 0xfdff);
    EXPECT_EQ(countermoves_w[prev & 0x1ff][1], a & 0xfdff);
    update_on_cutoff_w(b | 0x200, 8, node, 0);  // same reply again: no shift
    EXPECT_EQ(countermoves_w[prev & 0x1ff][1], a & 0xfdff);
    EXPECT_EQ(countermoves_b[prev & 0x1ff][0], 0);  // the other colour's table is untouched

    ply_stack[4].move = 0;  // after a null move there is no previous move to answer
    update_on_cutoff_w(move_word(1, 18, 1), 8, node, 0);
    EXPECT_EQ(countermoves_w[0][0], 0);
}

TEST_F(MoveTablesTest, KillersShiftForNewMovesAndMergeTheCheckBitForTheSame) {
    struct Step { uint64_t move; uint64_t killer0, killer1; } steps[] = {
        {move_word(6, 21, 1, true, 0xffff0), /* bits above 48 dropped */ move_word(6, 21, 1, true, 0x1fff0), 0},
        {move_word(6, 21, 1, false), move_word(6, 21, 1, false, 0x1fff0), 0},  // check bit cleared
        {move_word(6, 21, 1, true), move_word(6, 21, 1, false, 0x1fff0), 0},   // stays clear
        {move_word(12, 28, 3, false, 0x7), move_word(12, 28, 3, false, 0x7), move_word(6, 21, 1, false, 0x1fff0)},
    };
    for (const Step& s : steps) {
        update_on_cutoff_b(s.move, 4, node, 1);
        EXPECT_EQ(node->killers[0], s.killer0);
        EXPECT_EQ(node->killers[1], s.killer1);
    }
    EXPECT_EQ(node->killers[0] >> 49, 0u);  // killers keep bits 0-48 only
}

TEST_F(MoveTablesTest, HistoryMovesTowardTheCeilingAndTowardZero) {
    const uint64_t m = move_word(11, 27, 3);
    struct Case { int start, depth; bool cutoff; int want; } cases[] = {
        {0, 1, true, 111},           // 14 * 32765 / 4096
        {32765, 24, true, 32765},    // the ceiling is a fixed point
        {32765, 24, false, 31070},   // 32765 - 212 * 32765 / 4096
        {0, 24, false, 0},           // so is zero
        {5000, 0, true, 5000},       // depth 0 changes nothing
        {5000, 0, false, 5000},
        {1000, 300, true, 1000 + 212 * 31765 / 4096},  // depths past the table take the last bonus
        {1000, 300, false, 1000 - 212 * 1000 / 4096},
        {1000, -4, true, 1000},
    };
    for (const Case& c : cases) {
        history_w[1][m & 0x3ff] = static_cast<uint16_t>(c.start);
        if (c.cutoff)
            update_on_cutoff_w(m, c.depth, node, 1);
        else
            history_decrease_w(m, c.depth, 1);
        EXPECT_EQ(history_w[1][m & 0x3ff], c.want) << c.start << " depth " << c.depth;
    }
    EXPECT_EQ(history_bonus[23], 204);
    EXPECT_EQ(history_bonus[24], 212);
    EXPECT_EQ(history_bonus[127], 212);
}

TEST_F(MoveTablesTest, EvasionCountermovesByPreviousMoveAndKingSquare) {
    const uint64_t prev = move_word(59, 31, 5), a = move_word(4, 12, 4, true), b = move_word(4, 3, 4);
    update_evasion_countermove_b(a, prev, 60);
    update_evasion_countermove_b(b, prev, 60);
    update_evasion_countermove_b(b, prev, 60);
    EXPECT_EQ(evasion_countermoves_b[prev & 0x1ff][60][0], b & 0xfdff);
    EXPECT_EQ(evasion_countermoves_b[prev & 0x1ff][60][1], a & 0xfdff);
    EXPECT_EQ(evasion_countermoves_b[prev & 0x1ff][59][0], 0);
    EXPECT_EQ(evasion_countermoves_w[prev & 0x1ff][60][0], 0);
}

}  // namespace
