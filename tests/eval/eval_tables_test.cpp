// Constant tables of the evaluation: printed values, generating rules and symmetries.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "eval/eval_tables.h"

namespace {

// Converts a square name to its index as rank * 8 + file, so "a1" is 0, "h1" is 7 and "e4" is 3 *
// 8 + 4 = 28. The name is not checked: it expects a lowercase file letter followed by a rank
// digit.
constexpr int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// Takes the low 32 bits of the entry, adds PACKED_BIAS and lets packed_mg / packed_eg split the
// result. The tests compare only these two halves, so any bits from 32 up never enter them.
int entry_mg(int64_t e) { return packed_mg(PACKED_BIAS + static_cast<uint32_t>(e)); }
int entry_eg(int64_t e) { return packed_eg(PACKED_BIAS + static_cast<uint32_t>(e)); }

// Piece codes start at 2. White codes are even and Black codes odd, so code c reads row c - 2. The
// e2 pawn entry is written out by hand because it also carries 4 << 32: e2 is a light square on
// the e-file, whose pawn weight is 4.
TEST(PieceSquareTable, PrintedSamples) {
    struct Case {
        int code;
        const char* square;
        int64_t expected;
    } cases[] = {
        {4, "d5", packed(40, 4)},                                    // White knight d5
        {5, "d4", packed(-40, -4)},                                  // Black knight d4
        {2, "e2", 4 * (int64_t{1} << 32) + (-66) * 65536 - 230},     // White pawn e2, light square
        {12, "g1", packed(490, -530)},                               // White king g1
        {13, "g8", packed(-490, 530)},                               // Black king g8
        {8, "a1", packed(-300, -250)},                               // White rook a1
        {10, "d1", packed(-310, -160)},                              // White queen d1
        {6, "c4", packed(-67, -222)},                                // White bishop c4
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece_square_table[c.code - 2][sq(c.square)], c.expected) << c.code << " " << c.square;
}

// Each Black row must be its White row mirrored by rank (s ^ 56) with both halves negated. Each
// White row must also read the same on mirrored files (s ^ 7). For example, e2 (12) pairs with e7
// (52), and a1 (0) pairs with h1 (7).
TEST(PieceSquareTable, BlackMirrorsWhiteAndFilesMirror) {
    for (int code = 2; code < 14; code += 2) {
        for (int s = 0; s < 64; ++s) {
            int64_t w = piece_square_table[code - 2][s];
            int64_t b = piece_square_table[code - 1][s ^ 56];
            EXPECT_EQ(entry_mg(b), -entry_mg(w)) << code << " " << s;
            EXPECT_EQ(entry_eg(b), -entry_eg(w)) << code << " " << s;
            EXPECT_EQ(entry_mg(w), entry_mg(piece_square_table[code - 2][s ^ 7])) << code << " " << s;
            EXPECT_EQ(entry_eg(w), entry_eg(piece_square_table[code - 2][s ^ 7])) << code << " " << s;
        }
    }
}

// The X field summed over any legal pawn set equals the weighted count by colour complex.
TEST(PieceSquareTable, PawnFieldsCountColourComplexes) {
    // A set bit marks a light square. Byte 0 is 0xaa, so b1, d1, f1 and h1 are set; byte 1 is
    // 0x55, so a2, c2, e2 and g2 are set.
    const uint64_t light = 0x55aa55aa55aa55aaull;
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run draws the same 500 pawn sets.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int trial = 0; trial < 500; ++trial) {
        // The sum starts at PACKED_BIAS, as entry_mg does, so pawn_colour_counts reads a biased
        // sum of packed entries.
        int64_t sum = PACKED_BIAS;
        int expected[4] = {0, 0, 0, 0};
        for (int colour = 0; colour < 2; ++colour) {
            // The counter placed rises on every pass, so exactly 8 pawns go to each colour.
            // Squares may repeat; a repeat is added twice both to the sum and to the expected
            // counts.
            for (int n = 0, placed = 0; n < 40 && placed < 8; ++n) {
                // The low 8 bits of the generator are dropped. The remainder picks one of the 48
                // squares from the second to the seventh rank.
                int s = 8 + static_cast<int>((next() >> 8) % 48);
                ++placed;
                sum += piece_square_table[colour][s];
                // The weight is distance from the edge plus one: a and h count 1, b and g count 2,
                // c and f count 3, d and e count 4.
                int f = s & 7, w = (f < 4 ? f : 7 - f) + 1;
                // The slot is colour * 2 plus 0 for light or 1 for dark, the same order as
                // white_light, white_dark, black_light, black_dark.
                expected[colour * 2 + ((light >> s) & 1 ? 0 : 1)] += w;
            }
        }
        PawnColourCounts c = pawn_colour_counts(sum);
        EXPECT_EQ(c.white_light, expected[0]);
        EXPECT_EQ(c.white_dark, expected[1]);
        EXPECT_EQ(c.black_light, expected[2]);
        EXPECT_EQ(c.black_dark, expected[3]);
    }
}

// The table stays 0 at least up to index 41 and first shows a value at 43 with (3, 2). Index 511
// is the largest sample checked.
TEST(KingSafetyTable, PrintedSamples) {
    struct Case {
        int index, mg, eg;
    } cases[] = {{0, 0, 0}, {41, 0, 0}, {43, 3, 2}, {60, 168, 123}, {86, 792, 580}, {87, 825, 605}, {511, 7185, 5269}};
    for (const Case& c : cases) EXPECT_EQ(king_safety_table[c.index], packed(c.mg, c.eg)) << c.index;
}

std::vector<int> reported;
// Collects each index the check reports; the two value arguments are ignored.
void record_difference(int index, int, int) { reported.push_back(index); }

TEST(KingSafetyTable, RuleReproducesTableAndCheckReportsDifferences) {
    reported.clear();
    // The table as shipped must match its generating rule at every index: the check returns 0 and
    // calls the callback never.
    EXPECT_EQ(compare_king_safety_table(king_safety_table.data(), record_difference), 0);
    EXPECT_TRUE(reported.empty());

    std::array<PackedScore, KING_SAFETY_SIZE> damaged = king_safety_table;
    // Two damaged entries, one off by one and one zeroed. The count must be 2, and the callback
    // must report them in ascending index order.
    damaged[60] += 1;
    damaged[300] = 0;
    EXPECT_EQ(compare_king_safety_table(damaged.data(), record_difference), 2);
    EXPECT_EQ(reported, (std::vector<int>{60, 300}));
}

// Adds the flag values. For distinct one-bit flags this equals OR-ing them; a repeated flag would
// carry into the next bit.
uint32_t signature(std::initializer_list<uint32_t> bits) {
    uint32_t s = 0;
    for (uint32_t b : bits) s += b;
    return s;
}

// The signature is the table index itself. Cases: no pieces gives 192; opposite bishops alone give
// 57, with a rook each 102, with a queen or knight each 108, with a rook more for one side 115.
// Same-coloured bishops or a knight each give 140, a queen each gives 115, and the remaining
// combinations give 128.
TEST(EndgameScale, Rule) {
    // One-bit flags for a single knight or rook of each colour, taken at their field shifts.
    const uint32_t WN = 1u << SIG_WN_SHIFT, BN = 1u << SIG_BN_SHIFT, WR = 1u << SIG_WR_SHIFT, BR = 1u << SIG_BR_SHIFT;
    struct Case {
        uint32_t sig;
        int scale;
    } cases[] = {
        {0, 192},
        {signature({SIG_WB_LIGHT, SIG_BB_DARK}), 57},
        {signature({SIG_WB_DARK, SIG_BB_LIGHT}), 57},
        {signature({SIG_WB_LIGHT, SIG_BB_DARK, WR, BR}), 102},
        {signature({SIG_WB_LIGHT, SIG_BB_DARK, SIG_WQ, SIG_BQ}), 108},
        {signature({SIG_WB_DARK, SIG_BB_LIGHT, WN, BN}), 108},
        {signature({SIG_WB_DARK, SIG_BB_LIGHT, WR}), 115},
        {signature({SIG_WB_DARK, SIG_BB_LIGHT, WR, BR, WN}), 115},
        {signature({SIG_WB_LIGHT, SIG_BB_LIGHT}), 140},
        {signature({SIG_WB_DARK, SIG_BB_DARK}), 140},
        {signature({WN, BN}), 140},
        {signature({SIG_WQ, SIG_BQ}), 115},
        {signature({SIG_WB_LIGHT, SIG_BB_LIGHT, WN}), 128},
        {signature({WR, BR}), 128},
        {signature({SIG_WQ}), 128},
        {signature({SIG_WB_LIGHT, SIG_WB_DARK, SIG_BB_DARK}), 128},
    };
    for (const Case& c : cases) EXPECT_EQ(endgame_scale[c.sig], c.scale) << std::hex << c.sig;
}

TEST(KnightKingProximity, InteriorAndEdges) {
    struct Case {
        const char *king, *knight;
        int value;
    } cases[] = {
        {"e4", "g5", 23}, {"e4", "g4", 29}, {"e4", "e6", 22}, {"e4", "f4", 22}, {"e4", "h7", 8},
        {"e4", "e8", 8},  {"e4", "c8", 0},  {"e4", "a4", 0},  {"e4", "g6", 29}, {"e1", "e2", 6},
        {"e1", "g1", 22}, {"e1", "g2", 8},  {"e8", "e7", 6},  {"a4", "b4", 6},  {"h4", "g6", 8},
        {"a1", "b2", 6},  {"h8", "g7", 6},  {"a4", "b5", 22}, {"e1", "e3", 22}, {"e1", "f2", 22},
    };
    // For example, a king on e4 and a knight a knight's move away on g5 give 23; e4 against c8 or
    // a4 gives 0. The rank mirror of both squares must leave every value unchanged.
    for (const Case& c : cases) EXPECT_EQ(knight_king_proximity[sq(c.king)][sq(c.knight)], c.value) << c.king << c.knight;
    for (int k = 0; k < 64; ++k)
        for (int n = 0; n < 64; ++n) EXPECT_EQ(knight_king_proximity[k][n], knight_king_proximity[k ^ 56][n ^ 56]);
}

uint64_t squares(std::initializer_list<const char*> names) {
    uint64_t m = 0;
    for (const char* n : names) m |= 1ull << sq(n);
    return m;
}

TEST(SquareMasks, Samples) {
    // forward_file_mask excludes the pawn's own square. forward_ranks_mask covers every whole rank
    // ahead: from c6 that is ranks 7 and 8 (0xffff << 48), and for Black from c2 it is rank 1
    // only.
    EXPECT_EQ(forward_file_mask[0][sq("e5")], squares({"e6", "e7", "e8"}));
    EXPECT_EQ(forward_file_mask[1][sq("e5")], squares({"e4", "e3", "e2", "e1"}));
    EXPECT_EQ(forward_ranks_mask[0][sq("c6")], 0xffffull << 48);
    EXPECT_EQ(forward_ranks_mask[1][sq("c2")], 0xffull);
    EXPECT_EQ(pawn_defender_mask[0][sq("e4")], squares({"d3", "f3"}));
    EXPECT_EQ(pawn_defender_mask[1][sq("a5")], squares({"b6"}));
    EXPECT_EQ(race_support_mask[0][sq("e5")], squares({"d7", "e7", "f7"}));
    EXPECT_EQ(race_support_mask[0][sq("a6")], squares({"b7", "b8"}));
    EXPECT_EQ(race_support_mask[0][sq("h7")], squares({"g7", "g8"}));
    // A White pawn on the fourth rank gets an empty race_support_mask, as an e1 rook gets an empty
    // trapped_rook_mask below.
    EXPECT_EQ(race_support_mask[0][sq("e4")], 0u);
    EXPECT_EQ(race_support_mask[1][sq("d4")], squares({"c2", "d2", "e2"}));
    EXPECT_EQ(trapped_rook_mask[0][sq("g1")], squares({"g1", "h1", "h2"}));
    EXPECT_EQ(trapped_rook_mask[0][sq("b1")], squares({"a1", "b1", "a2"}));
    EXPECT_EQ(trapped_rook_mask[1][sq("c8")], squares({"a7", "a8", "b8"}));
    EXPECT_EQ(trapped_rook_mask[1][sq("f8")], squares({"h7", "g8", "h8"}));
    EXPECT_EQ(trapped_rook_mask[0][sq("e1")], 0u);
}

// Rule of the square by brute force: the king catches the pawn when it reaches the promotion
// square no later than the pawn (counting the first move for whoever is to move).
TEST(SquareMasks, RaceSquaresFollowTheRuleOfTheSquare) {
    for (int colour = 0; colour < 2; ++colour) {
        for (int stm = 0; stm < 2; ++stm) {
            for (int s = 8; s < 56; ++s) {
                int rank = colour == 0 ? s >> 3 : 7 - (s >> 3);
                // The ranks are counted from the pawn's own side. A pawn on its second rank saves
                // a move by the double step, so e2 needs 7 - 1 - 1 = 5 moves.
                int pawn_moves = 7 - rank - (rank == 1 ? 1 : 0);
                int promo = (colour == 0 ? 56 : 0) + (s & 7);
                for (int k = 0; k < 64; ++k) {
                    int d = std::max(std::abs((k & 7) - (promo & 7)), std::abs((k >> 3) - (promo >> 3)));
                    int king_moves_available = pawn_moves + (stm != colour ? 1 : 0);
                    // A set bit means the king is too far and the pawn escapes. Example: a White
                    // pawn on e5 needs 3 moves to reach e8; a Black king on a4 is 4 king steps
                    // from e8. With Black to move it has 4 moves and catches the pawn (bit clear);
                    // with White to move it has 3 and the bit is set.
                    bool escapes = d > king_moves_available;
                    EXPECT_EQ(((race_square_mask[colour][stm][s] >> k) & 1) != 0, escapes) << colour << stm << s << k;
                }
            }
        }
    }
}

TEST(PasserTerms, Printed) {
    EXPECT_EQ(passer_terms[PASSER_OWN_PATH_FREE][0], packed(0, 11));
    EXPECT_EQ(passer_terms[PASSER_ENEMY_PATH_FREE][3], packed(168, 343));
    EXPECT_EQ(passer_terms[PASSER_STOP_EMPTY][2], packed(33, 66));
    EXPECT_EQ(passer_terms[PASSER_PATH_DEFENDED][1], packed(36, 88));
}

struct Counts {
    int wq = 0, wn = 0, bn = 0, wb = 0, bb = 0, wr = 0, br = 0, wp = 0, bp = 0;
};
// A mixed-radix index: wq 0..1, minor and rook counts 0..2, pawns 0..8, with weights 1, 2, 6, 18,
// 54, 162, 486, 1458 and 13122. The start position gives 1 + 4 + 12 + 36 + 108 + 324 + 972 + 11664
// + 104976 = 118097. No Black queen digit exists.
int material_index(const Counts& c) {
    return c.wq + 2 * c.wn + 6 * c.bn + 18 * c.wb + 54 * c.bb + 162 * c.wr + 486 * c.br + 1458 * c.wp + 13122 * c.bp;
}

TEST(MaterialTable, PrintedRows) {
    struct Case {
        const char* what;
        Counts counts;
        int value;
    } cases[] = {
        {"bare kings", {}, 0},
        {"start position", {1, 2, 2, 2, 2, 2, 2, 8, 8}, 0},
        {"lone White knight", {0, 1}, -3072},
        {"lone White bishop", {0, 0, 0, 1}, -3072},
        {"lone Black knight", {0, 0, 1}, 3072},
        {"lone Black bishop", {0, 0, 0, 0, 1}, 3072},
        {"two White knights", {0, 2}, -180},
        {"White rook", {0, 0, 0, 0, 0, 1}, 580},
        {"White bishop and knight", {0, 1, 0, 1}, 251},
        {"one White pawn", {0, 0, 0, 0, 0, 0, 0, 1}, 171},
        {"White rook against Black bishop", {0, 0, 0, 0, 1, 1}, -1735},
        {"White rook against Black knight", {0, 0, 1, 0, 0, 1}, -1687},
        {"two White bishops", {0, 0, 0, 2}, 1109},
        {"two bishops each", {0, 0, 0, 2, 2}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(material_table[material_index(c.counts)], c.value) << c.what;
    EXPECT_EQ(material_index({1, 2, 2, 2, 2, 2, 2, 8, 8}), 118097);
}

TEST(MaterialTable, InvariantsAndColourSymmetry) {
    for (int i = 0; i < static_cast<int>(MATERIAL_INDEX_LIMIT); ++i) {
        int x = i;
        Counts c{};
        // Decodes i digit by digit in the same radix as material_index, least significant first.
        c.wq = x % 2, x /= 2;
        c.wn = x % 3, x /= 3;
        c.bn = x % 3, x /= 3;
        c.wb = x % 3, x /= 3;
        c.bb = x % 3, x /= 3;
        c.wr = x % 3, x /= 3;
        c.br = x % 3, x /= 3;
        c.wp = x % 9, c.bp = x / 9;
        int v = material_table[i];
        // Every reachable entry lies in [-4096, 6144].
        ASSERT_GE(v, -4096) << i;
        ASSERT_LE(v, 6144) << i;
        // Swapping colours negates the value. Checking with wq at both 0 and 1 requires the queen
        // digit not to change the entry. Equal material on both sides must score 0.
        Counts mirrored{0, c.bn, c.wn, c.bb, c.wb, c.br, c.wr, c.bp, c.wp};
        ASSERT_EQ(material_table[material_index(mirrored)], -v) << i;
        mirrored.wq = 1;
        ASSERT_EQ(material_table[material_index(mirrored)], -v) << i;
        if (c.wn == c.bn && c.wb == c.bb && c.wr == c.br && c.wp == c.bp) {
            ASSERT_EQ(v, 0) << i;
        }
    }
    // Indices from MATERIAL_INDEX_LIMIT up to MATERIAL_TABLE_SIZE hold 0.
    for (uint32_t i = MATERIAL_INDEX_LIMIT; i < MATERIAL_TABLE_SIZE; ++i) EXPECT_EQ(material_table[i], 0);
}

TEST(MaterialTable, IndexPastTheTableGivesNoCorrection) {
    // Start position plus a Black rook: index field 118583, past the table.
    uint64_t key = 118097 + 486;
    // Keys whose index lies past the table give 0, as does 0x1ffff. Key 162, one White rook, gives
    // the table's 580.
    EXPECT_EQ(material_correction(key), 0);
    EXPECT_EQ(material_correction(0x1ffff), 0);
    EXPECT_EQ(material_correction(162), 580);
}

}  // namespace
