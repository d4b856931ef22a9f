#include "search/gain_tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "eval/evaluate.h"
#include "position/position.h"
#include "search/hash_table.h"

namespace {

// Move words with the bits the gain tables read: to, type, from, "empty target" (bit 17),
// one-hot pawn (bit 26) and captured type (27-29).
uint64_t quiet(int from, int to, int type) {
    return uint64_t(to) | uint64_t(type) << 6 | uint64_t(from) << 10 | 1ull << 17 | (type == TYPE_PAWN ? 1ull << 26 : 0);
}
uint64_t capture(int from, int to, int type, int captured) {
    return uint64_t(to) | uint64_t(type) << 6 | uint64_t(from) << 10 | (type == TYPE_PAWN ? 1ull << 26 : 0) |
           uint64_t(captured) << 27;
}

class GainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(gain_table_w, 0, sizeof gain_table_w);
        std::memset(gain_table_b, 0, sizeof gain_table_b);
        std::memset(capture_gain_w, 0, sizeof capture_gain_w);
        std::memset(capture_gain_b, 0, sizeof capture_gain_b);
        position.captured_code = EMPTY;
        prev = &ply_stack[6];
        node = &ply_stack[7];
        *prev = PlyRecord{};
        *node = PlyRecord{};
    }
    PlyRecord *prev, *node;
};

TEST_F(GainTest, LearningMovesHalfWayAndClamps) {
    // White-to-move nodes learn Black's previous move; the change counts in Black's favour.
    const uint64_t knight = quiet(62, 45, TYPE_KNIGHT);
    struct Case { int entry, prev_positional, positional, want; } cases[] = {
        {0, 10, 3, 3},        // +7 for Black: half of it, truncated
        {0, 3, 10, -3},       // -7
        {120, 200, 0, 127},   // 120 + 40 = 160, clamped
        {-127, -300, 0, -127},
        {127, 0, 0, 64},      // 127 + trunc(-127 / 2)
        {50, 50, 0, 50},
    };
    for (const Case& c : cases) {
        gain_table_b[gain_index(knight)] = static_cast<int8_t>(c.entry);
        prev->move = knight, prev->positional = c.prev_positional, node->positional = c.positional;
        learn_gain_w(node);
        EXPECT_EQ(gain_table_b[gain_index(knight)], c.want) << c.entry << " " << c.prev_positional - c.positional;
    }
    // Black-to-move nodes learn White's move, the change counted in White's favour.
    const uint64_t pawn = quiet(12, 28, TYPE_PAWN);
    prev->move = pawn, prev->positional = -4, node->positional = 6;
    learn_gain_b(node);
    EXPECT_EQ(gain_table_w[gain_index(pawn)], 5);
    EXPECT_EQ(gain_table_b[gain_index(pawn)], 0);
}

TEST_F(GainTest, NothingIsLearnedFromAnEstimateOrAfterANullMove) {
    const uint64_t m = quiet(6, 21, TYPE_KNIGHT);
    prev->move = m, prev->positional = 100, node->positional = 0, prev->estimated = 1;
    learn_gain_b(node);
    prev->estimated = 0, prev->move = 0;
    learn_gain_b(node);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(gain_table_w[i], 0);
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 64; ++s) ASSERT_EQ(capture_gain_w[t][s], 0);
}

TEST_F(GainTest, CapturesLearnIntoTheRightTable) {
    // White pawn takes a knight on d5 (exd5): the gain table learns, net of the capture gain.
    const uint64_t pawn_takes = capture(28, 35, TYPE_PAWN, TYPE_KNIGHT);
    capture_gain_w[TYPE_KNIGHT][35] = 8;
    position.captured_code = BLACK_KNIGHT;
    prev->move = pawn_takes, prev->positional = 0, node->positional = 20;  // +20 for White
    learn_gain_b(node);
    EXPECT_EQ(gain_table_w[gain_index(pawn_takes)], 6);  // (20 - 8) / 2
    EXPECT_EQ(capture_gain_w[TYPE_KNIGHT][35], 8);

    // A knight takes a pawn: the capture gain learns what the knight's entry does not explain.
    const uint64_t knight_takes = capture(21, 36, TYPE_KNIGHT, TYPE_PAWN);
    gain_table_w[gain_index(knight_takes)] = 4;
    capture_gain_w[TYPE_PAWN][36] = 3;
    position.captured_code = BLACK_PAWN;
    prev->move = knight_takes, prev->positional = 0, node->positional = 30;
    learn_gain_b(node);
    EXPECT_EQ(gain_table_w[gain_index(knight_takes)], 4);
    EXPECT_EQ(capture_gain_w[TYPE_PAWN][36], (3 + (30 - 4)) / 2);

    // En passant leaves no captured code: plain gain learning without correction.
    const uint64_t en_passant = capture(36, 43, TYPE_PAWN, 0) | 1ull << 58;
    capture_gain_w[0][43] = 50;
    position.captured_code = EMPTY;
    prev->move = en_passant, prev->positional = 0, node->positional = 9;
    learn_gain_b(node);
    EXPECT_EQ(gain_table_w[gain_index(en_passant)], 4);
    EXPECT_EQ(capture_gain_w[0][43], 50);

    // The capture gain is stored as 16 bits without bound, truncating toward zero.
    const uint64_t queen_takes = capture(3, 59, TYPE_QUEEN, TYPE_QUEEN);
    capture_gain_w[TYPE_QUEEN][59] = -7;
    position.captured_code = BLACK_QUEEN;
    prev->move = queen_takes, prev->positional = 0, node->positional = -2;
    learn_gain_b(node);
    EXPECT_EQ(capture_gain_w[TYPE_QUEEN][59], -4);  // (-7 + -2) / 2
}

TEST_F(GainTest, KnightAndQueenShareASlotButNeverAnEntry) {
    EXPECT_NE(gain_index(quiet(1, 18, TYPE_KNIGHT)), gain_index(quiet(1, 17, TYPE_QUEEN)));
    EXPECT_EQ(gain_index(quiet(1, 18, TYPE_KNIGHT)) & 0xc0, gain_index(quiet(1, 17, TYPE_QUEEN)) & 0xc0);
    EXPECT_NE(gain_index(quiet(12, 20, TYPE_KING)), gain_index(quiet(12, 20, TYPE_PAWN)));
    EXPECT_EQ(gain_index(quiet(12, 20, TYPE_KING) | 0x200), gain_index(quiet(12, 20, TYPE_KING)));
}

TEST_F(GainTest, EstimateAddsTheMoversLearnedChange) {
    const uint64_t white_move = capture(21, 36, TYPE_KNIGHT, TYPE_PAWN);
    gain_table_w[gain_index(white_move)] = 12;
    capture_gain_w[TYPE_PAWN][36] = 5;
    prev->move = white_move, prev->positional = 40;
    position.captured_code = BLACK_PAWN;
    EXPECT_EQ(estimate_positional_b(node), 57);
    position.captured_code = EMPTY;  // the same word without a captured piece adds no capture gain
    EXPECT_EQ(estimate_positional_b(node), 52);

    const uint64_t black_move = quiet(57, 42, TYPE_KNIGHT);
    gain_table_b[gain_index(black_move)] = 9;
    prev->move = black_move, prev->positional = 40;
    EXPECT_EQ(estimate_positional_w(node), 31);
}

TEST_F(GainTest, CachedFormReadsTheSlotElseEstimatesFarFromBetaElseEvaluates) {
    ASSERT_TRUE(hash_memory_allocate(1));
    std::memset(&position, 0, sizeof position);
    position.king_square[WHITE] = position.king_square[BLACK] = NO_SQUARE;  // no kings: evaluate scores 0
    position.key = 0x5a5a123456789abcull;
    position.material_key = MATERIAL_KEY_KINGS;
    const int m = material_part();
    const int beta = 0, low = 161, high = 161;
    const uint64_t white_move = quiet(12, 28, TYPE_PAWN);
    gain_table_w[gain_index(white_move)] = 20;
    prev->move = white_move;

    store_eval_cache(position.key, BLACK, 50);  // a Black-to-move node finds its slot
    node->estimated = 1;
    EXPECT_EQ(static_eval_cached_b(node, beta, low, high), -(m + 50));
    EXPECT_EQ(node->positional, 50);
    EXPECT_EQ(node->estimated, 0);

    position.key ^= 1ull << 60;  // another position: a miss
    prev->positional = 1000;     // the estimate -(m + 1020) lies far below beta
    EXPECT_EQ(static_eval_cached_b(node, beta, low, high), -(m + 1020));
    EXPECT_EQ(node->positional, 1020);
    EXPECT_EQ(node->estimated, 1);

    prev->positional = -m - 20;  // the estimate is 0, right at beta: evaluate
    EXPECT_EQ(static_eval_cached_b(node, beta, low, high), 0);
    EXPECT_EQ(node->estimated, 0);

    prev->move = 0;  // after a null move the record keeps what the parent copied into it
    node->static_eval = 77, node->estimated = 1;
    EXPECT_EQ(static_eval_cached_b(node, beta, low, high), 77);
    EXPECT_EQ(static_eval_estimated_w(node), 77);
    hash_memory_release();
}

TEST_F(GainTest, EstimatedFormAlwaysTakesTheEstimate) {
    std::memset(&position, 0, sizeof position);
    position.material_key = MATERIAL_KEY_KINGS;
    const int m = material_part();
    const uint64_t black_move = quiet(52, 36, TYPE_PAWN);
    gain_table_b[gain_index(black_move)] = 6;
    prev->move = black_move, prev->positional = 0;
    EXPECT_EQ(static_eval_estimated_w(node), m - 6);
    EXPECT_EQ(node->positional, -6);
    EXPECT_EQ(node->estimated, 1);
}

TEST(LazyWindow, EstimateIsTakenOnlyStrictlyOutsideTheWindow) {
    const int beta = 100, low = 161, high = 161;
    struct Case { int estimate; bool prev_estimated, captured, want; } cases[] = {
        {beta + 25 - low, false, false, false},  // exact parent, quiet move: window edge is not taken
        {beta + 24 - low, false, false, true},
        {beta - 25 + high, false, false, false},
        {beta - 24 + high, false, false, true},
        {beta - 25 - low, true, true, false},    // estimated parent after a capture: wider by 25 each side
        {beta - 26 - low, true, true, true},
        {beta + 25 + high, true, true, false},
        {beta + 26 + high, true, true, true},
        {beta + 5 - low, true, false, false},    // J = 10, K = -15
        {beta + 4 - low, true, false, true},
        {beta - 5 - low, false, true, false},    // J = -10, K = 15
        {beta - 6 - low, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lazy_estimate_usable(c.estimate, beta, c.prev_estimated, c.captured, low, high), c.want)
            << c.estimate << " " << c.prev_estimated << c.captured;
}

}  // namespace
