/*
 * Checks the seed tables returned by seed_tables() against printed sample values, per-table
 * ranges, filler entries and zeros where no move exists. It then checks that reset_search_tables()
 * copies those seeds into the global history, gain and capture-gain tables and clears the reply
 * tables and killers. The reset test writes the globals before calling the reset and reads them
 * afterwards, so it depends on that order.
 */
#include "search/seed_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "position/position.h"
#include "search/gain_tables.h"
#include "search/move_tables.h"

namespace {

// Maps a square name to rank * 8 + file, so "a1" is 0, "e4" is 3 * 8 + 4 = 28 and "h8" is 63; the
// name is not checked.
int sq(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(SeedTables, HistorySeedHoldsThePrintedValuesRangesAndFillers) {
    const SeedTables& t = seed_tables();
    // history_seed is indexed [half][piece code - 2][square], and squares 0..7 are a1..h1, so
    // entry f is the knight's value on file f of the first rank.
    const int knight_first_rank[8] = {160, 113, 306, 381, 298, 446, 111, 770};
    for (int f = 0; f < 8; ++f) EXPECT_EQ(t.history_seed[0][WHITE_KNIGHT - 2][f], knight_first_rank[f]) << f;

    // For each half: the lowest and highest value over every row and square, and the filler value
    // on the pawn rows at ranks 0, 1 and 7 for White, mirrored to 7, 6 and 0 for Black.
    const int low[2] = {48, 0}, high[2] = {17314, 4017}, filler[2] = {1100, 150};
    for (int half = 0; half < 2; ++half) {
        // The start values lie outside every expected value, so the first entry replaces both; a
        // seen_high of -1 relies on no entry being below 0, which the expected low of 0 or 48
        // confirms.
        int seen_low = 1 << 20, seen_high = -1;
        for (int row = 0; row < 12; ++row)
            for (int s = 0; s < 64; ++s) {
                // Row r holds piece code r + 2, so the 12 rows run from code 2 to code 13.
                int v = t.history_seed[half][row][s];
                seen_low = std::min(seen_low, v), seen_high = std::max(seen_high, v);
            }
        EXPECT_EQ(seen_low, low[half]) << half;
        EXPECT_EQ(seen_high, high[half]) << half;
        for (int f = 0; f < 8; ++f)
            for (int rank : {0, 1, 7}) {
                EXPECT_EQ(t.history_seed[half][WHITE_PAWN - 2][rank * 8 + f], filler[half]) << rank;
                // Black's pawn row is the vertical mirror of White's: rank r becomes 7 - r with
                // the same file.
                EXPECT_EQ(t.history_seed[half][BLACK_PAWN - 2][(7 - rank) * 8 + f], filler[half]) << rank;
            }
    }
}

TEST(SeedTables, GainSeedHoldsThePrintedSamples) {
    const SeedTables& t = seed_tables();
    struct Sample { int block; const char *from, *to; int value; } samples[] = {
        {SEED_WHITE_PIECES, "g1", "f3", 47}, {SEED_WHITE_PIECES, "g1", "h3", 15}, {SEED_WHITE_PIECES, "g1", "e2", 30},
        {SEED_WHITE_PIECES, "f1", "c4", 21}, {SEED_WHITE_PIECES, "f1", "b5", 13}, {SEED_WHITE_PIECES, "a1", "d1", 14},
        {SEED_WHITE_KING, "e1", "g1", 65},   {SEED_WHITE_KING, "e1", "c1", 43},   {SEED_WHITE_KING, "e1", "f1", -5},
        {SEED_WHITE_KING, "e1", "e2", -7},   {SEED_PAWNS, "e2", "e4", -2},        {SEED_PAWNS, "e2", "e3", -1},
        {SEED_PAWNS, "d2", "d4", 15},        {SEED_PAWNS, "e7", "e5", -3},        {SEED_PAWNS, "d7", "d5", 15},
        {SEED_BLACK_KING, "e8", "g8", 56},   {SEED_BLACK_KING, "e8", "c8", 31},
    };
    // gain_seed is indexed [block][from square][to square], with the squares built by sq().
    for (const Sample& s : samples)
        EXPECT_EQ(t.gain_seed[s.block][sq(s.from)][sq(s.to)], s.value) << s.from << s.to;
}

// Which from-to pairs the pieces of a block can make, worked out square by square.
bool block_can_move(int block, int from, int to) {
    // Files come from the low three bits and ranks from the bits above them, so df and dr are
    // signed file and rank steps.
    int df = (to & 7) - (from & 7), dr = (to >> 3) - (from >> 3);
    int adf = std::abs(df), adr = std::abs(dr);
    // Without this check a null move would pass as diagonal (0 == 0) and straight.
    if (from == to) return false;
    // A knight jump is the only step whose products of absolute steps give 2 (1 x 2 or 2 x 1).
    bool knight = adf * adr == 2, diagonal = adf == adr, straight = adf == 0 || adr == 0;
    bool king = adf <= 1 && adr <= 1;
    switch (block) {
    // The pieces block accepts every knight, bishop and rook shape, so any of these three can be
    // seeded there.
    case SEED_WHITE_PIECES: case SEED_BLACK_PIECES: return knight || diagonal || straight;
    case SEED_WHITE_QUEEN: case SEED_BLACK_QUEEN: return diagonal || straight;
    case SEED_WHITE_KING: return king || (from == sq("e1") && (to == sq("g1") || to == sq("c1")));
    case SEED_BLACK_KING: return king || (from == sq("e8") && (to == sq("g8") || to == sq("c8")));
    // The pawn block serves both colours: a pawn stands on ranks 1..6 and steps one rank forward
    // (straight or diagonal), or two from its start rank, forward meaning up for White and down
    // for Black.
    default: {
        int rank = from >> 3;
        bool white = rank >= 1 && rank <= 6 && ((dr == 1 && adf <= 1) || (rank == 1 && dr == 2 && df == 0));
        bool black = rank >= 1 && rank <= 6 && ((dr == -1 && adf <= 1) || (rank == 6 && dr == -2 && df == 0));
        return white || black;
    }
    }
}

TEST(SeedTables, GainSeedKeepsRangesAndHoldsZeroWhereNoMoveExists) {
    const SeedTables& t = seed_tables();
    // Bounds per block index 0..6.
    const int low[7] = {-122, -91, -74, -113, -88, -66, -61}, high[7] = {99, 39, 65, 106, 38, 65, 96};
    for (int block = 0; block < 7; ++block) {
        int nonzero = 0;
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to) {
                int v = t.gain_seed[block][from][to];
                EXPECT_GE(v, low[block]);
                EXPECT_LE(v, high[block]);
                // A pair the block's pieces cannot make must hold 0.
                if (!block_can_move(block, from, to)) {
                    EXPECT_EQ(v, 0) << block << " " << from << "-" << to;
                }
                nonzero += v != 0;
            }
        // More than 20 nonzero entries show the block was filled at all, since the range test
        // alone passes on an all-zero block.
        EXPECT_GT(nonzero, 20) << "block " << block << " is not seeded";
    }
}

TEST(SeedTables, CaptureGainSeedHoldsSamplesRangesAndEmptyRows) {
    const SeedTables& t = seed_tables();
    // Squares 24..31 are rank index 3, the fourth rank.
    const int white_rank4[8] = {-14, 8, 9, 15, 11, 18, 15, -5}, black_rank4[8] = {-11, 11, 18, 22, 19, 24, 18, -5};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(t.capture_gain_seed[WHITE_PAWN][24 + f], white_rank4[f]) << f;
        EXPECT_EQ(t.capture_gain_seed[BLACK_PAWN][24 + f], black_rank4[f]) << f;
    }
    // Codes 0, 1 and 12..15 have empty rows.
    for (int code : {0, 1, 12, 13, 14, 15})
        for (int s = 0; s < 64; ++s) EXPECT_EQ(t.capture_gain_seed[code][s], 0) << code;
    struct Range { int code, low, high; } ranges[] = {
        {WHITE_PAWN, -15, 94}, {WHITE_KNIGHT, -102, 48}, {WHITE_BISHOP, -37, 26}, {WHITE_ROOK, -23, 62},
        {WHITE_QUEEN, -43, 30},
    };
    // Each range covers the White code and code + 1, taken as Black's, which share the bounds.
    for (const Range& r : ranges)
        for (int code : {r.code, r.code + 1})
            for (int s = 0; s < 64; ++s) {
                EXPECT_GE(t.capture_gain_seed[code][s], r.low) << code << " " << s;
                EXPECT_LE(t.capture_gain_seed[code][s], r.high) << code << " " << s;
            }
}

TEST(SearchTablesReset, SeedsHistoryGainsAndCaptureGainsAndForgetsReplies) {
    const SeedTables& t = seed_tables();
    // History entries are indexed check << 9 | type << 6 | square; a type 0 and a type 7 entry are
    // written here so the later check can see that the reset leaves them untouched.
    history_w[0][0 << 6 | 5] = 77, history_b[1][7 << 6 | 9] = 78;  // types 0 and 7 are not seeded
    // Entries at the last indices (511, 63, 255) make the reset clear whole arrays, not just a
    // prefix.
    countermoves_w[3][0] = 5, countermoves_b[511][1] = 6;
    evasion_countermoves_w[17][4][1] = 7, evasion_countermoves_b[0][63][0] = 8;
    ply_stack[255].killers[1] = 9, ply_stack[0].killers[0] = 10;
    gain_table_w[5 * 1024 + 3 * 64 + 63] = 11;  // a pawn move from f1: no such move, so 0 after the reset

    reset_search_tables();

    // Both halves of the index (c = 0 and c = 512) must get the same seed; history_w[0] and [1]
    // take seed halves 0 and 1.
    for (int check = 0; check < 2; ++check) {
        const int c = check << 9;
        // 306 is the printed first-rank knight value on file c (index 2).
        EXPECT_EQ(history_w[0][c | TYPE_KNIGHT << 6 | sq("c1")], 306);
        EXPECT_EQ(history_w[1][c | TYPE_PAWN << 6 | sq("e4")], t.history_seed[1][WHITE_PAWN - 2][sq("e4")]);
        EXPECT_EQ(history_b[0][c | TYPE_KNIGHT << 6 | sq("c8")], t.history_seed[0][BLACK_KNIGHT - 2][sq("c8")]);
        EXPECT_EQ(history_b[0][c | TYPE_KING << 6 | sq("g8")], t.history_seed[0][BLACK_KING - 2][sq("g8")]);
        EXPECT_EQ(history_w[1][c | TYPE_ROOK << 6 | sq("d1")], t.history_seed[1][WHITE_ROOK - 2][sq("d1")]);
    }
    EXPECT_EQ(history_w[0][0 << 6 | 5], 77);
    EXPECT_EQ(history_b[1][7 << 6 | 9], 78);
    EXPECT_EQ(countermoves_w[3][0], 0);
    EXPECT_EQ(countermoves_b[511][1], 0);
    EXPECT_EQ(evasion_countermoves_w[17][4][1], 0);
    EXPECT_EQ(evasion_countermoves_b[0][63][0], 0);
    // Killers are unsigned, hence 0u.
    EXPECT_EQ(ply_stack[255].killers[1], 0u);
    EXPECT_EQ(ply_stack[0].killers[0], 0u);

    // Gain tables are indexed from * 1024 + slot * 64 + to; g1-f3 in slot 1 is 6 * 1024 + 64 + 21
    // = 6229.
    auto index = [](const char* from, int slot, const char* to) { return sq(from) * 1024 + slot * 64 + sq(to); };
    struct GainCase { const int8_t* table; const char* from; int slot; const char* to; int want; } gains[] = {
        {gain_table_w, "g1", 1, "f3", 47},  // a knight's jump in the knight/queen slot: the pieces block
        {gain_table_w, "f1", 2, "c4", 21},  // bishop
        {gain_table_w, "a1", 2, "d1", 14},  // rook
        {gain_table_w, "e1", 0, "g1", 65},  // castling as the king's move
        {gain_table_w, "e2", 3, "e4", -2},  // pawns
        {gain_table_b, "e7", 3, "e5", -3},
        {gain_table_b, "d7", 3, "d5", 15},
        {gain_table_b, "e8", 0, "c8", 31},
        {gain_table_w, "f1", 3, "h8", 0},
    };
    // The last case reads the entry set to 11 before the reset (f1 = 5, slot 3, h8 = 63).
    for (const GainCase& g : gains) EXPECT_EQ(g.table[index(g.from, g.slot, g.to)], g.want) << g.from << g.to;
    // A queen's line in the same slot takes the queen block, for either colour.
    EXPECT_EQ(gain_table_w[index("d1", 1, "d5")], t.gain_seed[SEED_WHITE_QUEEN][sq("d1")][sq("d5")]);
    // The table picks the seed block by the move's shape within one slot: a queen line from d8
    // reads the queen block, a knight jump from b8 the pieces block.
    EXPECT_EQ(gain_table_b[index("d8", 1, "h4")], t.gain_seed[SEED_BLACK_QUEEN][sq("d8")][sq("h4")]);
    EXPECT_EQ(gain_table_b[index("b8", 1, "c6")], t.gain_seed[SEED_BLACK_PIECES][sq("b8")][sq("c6")]);

    // White's captures take the rows of Black pieces and the reverse.
    EXPECT_EQ(capture_gain_w[TYPE_PAWN][sq("a4")], -11);
    // a4 is square 24: White's capture table gives black_rank4[0] = -11 and Black's gives
    // white_rank4[0] = -14.
    EXPECT_EQ(capture_gain_b[TYPE_PAWN][sq("a4")], -14);
    EXPECT_EQ(capture_gain_w[TYPE_KNIGHT][sq("d5")], t.capture_gain_seed[BLACK_KNIGHT][sq("d5")]);
    EXPECT_EQ(capture_gain_b[TYPE_QUEEN][sq("e4")], t.capture_gain_seed[WHITE_QUEEN][sq("e4")]);
    // Type 0 for White and the king type for Black stay zero after the reset.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(capture_gain_w[0][s], 0);
        EXPECT_EQ(capture_gain_b[TYPE_KING][s], 0);
    }
}

}  // namespace
