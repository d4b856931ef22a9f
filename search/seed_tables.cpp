#include "search/seed_tables.h"

#include <cstdlib>

#include "position/attacks.h"
#include "position/position.h"
#include "search/eval_access.h"

const SeedRange gain_seed_range[7] = {{-122, 99}, {-91, 39}, {-74, 65}, {-113, 106},
                                      {-88, 38},  {-66, 65}, {-61, 96}};

namespace {

constexpr int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Distance of a file or rank from the board's edge, 0 (edge) to 3 (centre).
int from_edge(int line) { return line < 4 ? line : 7 - line; }

// ---- history seed -------------------------------------------------------------------------------
//
// Shaped like the cutoff statistics of quiet moves: pushes of advanced pawns, the more central
// the more often, refute most; a piece's quiet move refutes more often the nearer its target
// lies to the centre and the further it is forward. Both halves share the shape; half 0 spans
// 48 to 17314 and half 1 0 to 4017 (the maxima at the seventh-rank central pushes, the minima at
// a far corner), pawn targets no push reaches hold the filler. Black's rows mirror White's.
// The one row we ship with fixed values (White knight targets a1-h1, half 0) is kept as given.

constexpr int HISTORY_LOW[2] = {48, 0}, HISTORY_HIGH[2] = {17314, 4017}, PAWN_FILLER[2] = {1100, 150};
// Weight of each piece type's targets relative to the span of the half, in 1/1000.
constexpr int PIECE_WEIGHT[6] = {/*pawn*/ 1000, /*knight*/ 180, /*bishop*/ 140, /*rook*/ 90, /*queen*/ 110, /*king*/ 60};
constexpr int FILE_WEIGHT[4] = {55, 75, 90, 100};  // percent, edge file to centre file

int history_shape_permille(int row, int square) {  // row 0 pawn .. 5 king, White's view
    int file = square & 7, rank = square >> 3;
    if (row == 0) {
        int advance = rank - 1;  // 1 on the third rank .. 5 on the seventh
        return advance * advance * FILE_WEIGHT[from_edge(file)] * 10 / 25;
    }
    // (edge distance + 1) products run 1 .. 16; forward ranks add up to half again.
    int centre = (from_edge(file) + 1) * (from_edge(rank) + 1) - 1;  // 0 .. 15
    return PIECE_WEIGHT[row] * centre * (14 + rank) / (15 * 21);
}

void build_history_seed(SeedTables& t) {
    const int rows_of_codes[12] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (int half = 0; half < 2; ++half)
        for (int code_row = 0; code_row < 12; code_row += 2)
            for (int s = 0; s < 64; ++s) {
                int rank = s >> 3, row = rows_of_codes[code_row];
                int value;
                if (row == 0 && (rank <= 1 || rank == 7))
                    value = PAWN_FILLER[half];
                else
                    value = HISTORY_LOW[half] +
                            (HISTORY_HIGH[half] - HISTORY_LOW[half]) * history_shape_permille(row, s) / 1000;
                t.history_seed[half][code_row][s] = static_cast<uint16_t>(value);
                t.history_seed[half][code_row + 1][s ^ 56] = static_cast<uint16_t>(value);
            }
    const uint16_t white_knight_first_rank[8] = {160, 113, 306, 381, 298, 446, 111, 770};
    for (int f = 0; f < 8; ++f) t.history_seed[0][WHITE_KNIGHT - 2][f] = white_knight_first_rank[f];
}

// ---- gain seed ----------------------------------------------------------------------------------
//
// A move's seed is what it gains on the evaluation's middlegame piece-square values, at 9/100 of
// the difference in tenths of a centipawn (the factor that matches the knight's g1-f3, the most
// common developing move), clamped to the block's range. Black's blocks use Black's values. The
// entries we ship with fixed values (castling, the opening's main pawn moves and developing
// moves) are kept as given.

// Gain in the mover's favour from the piece-square values of its code.
int piece_square_gain(int code, int from, int to) {
    int colour_sign = (code & 1) ? -1 : 1;
    int diff = colour_sign * (piece_square_middlegame(code, to) - piece_square_middlegame(code, from));
    return diff * 9 / 100;
}

void seed_block(SeedTables& t, int block, int code, int from, uint64_t targets) {
    for (; targets; targets &= targets - 1) {
        int to = __builtin_ctzll(targets);
        t.gain_seed[block][from][to] = static_cast<int8_t>(
            clamp(piece_square_gain(code, from, to), gain_seed_range[block].low, gain_seed_range[block].high));
    }
}

uint64_t pawn_targets(int colour, int from) {
    int rank = from >> 3;
    if (rank == 0 || rank == 7) return 0;
    uint64_t bit = 1ull << from;
    if (colour == WHITE) {
        uint64_t t = bit << 8 | pawn_attacks_w[from];
        if (rank == 1) t |= bit << 16;
        return t;
    }
    uint64_t t = bit >> 8 | pawn_attacks_b[from];
    if (rank == 6) t |= bit >> 16;
    return t;
}

void build_gain_seed(SeedTables& t) {
    for (int colour = 0; colour < 2; ++colour) {
        int base = colour == WHITE ? SEED_WHITE_PIECES : SEED_BLACK_PIECES;
        for (int s = 0; s < 64; ++s) {
            seed_block(t, base, WHITE_KNIGHT + colour, s, knight_attacks[s]);
            seed_block(t, base, WHITE_BISHOP + colour, s, bishop_rays[s]);
            seed_block(t, base, WHITE_ROOK + colour, s, rook_rays[s]);
            seed_block(t, base + 1, WHITE_QUEEN + colour, s, bishop_rays[s] | rook_rays[s]);
            seed_block(t, base + 2, WHITE_KING + colour, s, king_attacks[s]);
            seed_block(t, SEED_PAWNS, WHITE_PAWN + colour, s, pawn_targets(colour, s));
        }
    }
    struct Fixed {
        int block;
        const char *from, *to;
        int value;
    } fixed[] = {
        {SEED_WHITE_PIECES, "g1", "f3", 47}, {SEED_WHITE_PIECES, "g1", "h3", 15}, {SEED_WHITE_PIECES, "g1", "e2", 30},
        {SEED_WHITE_PIECES, "f1", "c4", 21}, {SEED_WHITE_PIECES, "f1", "b5", 13}, {SEED_WHITE_PIECES, "a1", "d1", 14},
        {SEED_WHITE_KING, "e1", "g1", 65},   {SEED_WHITE_KING, "e1", "c1", 43},   {SEED_WHITE_KING, "e1", "f1", -5},
        {SEED_WHITE_KING, "e1", "e2", -7},   {SEED_PAWNS, "e2", "e4", -2},        {SEED_PAWNS, "e2", "e3", -1},
        {SEED_PAWNS, "d2", "d4", 15},        {SEED_PAWNS, "e7", "e5", -3},        {SEED_PAWNS, "d7", "d5", 15},
        {SEED_BLACK_KING, "e8", "g8", 56},   {SEED_BLACK_KING, "e8", "c8", 31},
    };
    for (const Fixed& f : fixed) t.gain_seed[f.block][sq(f.from)][sq(f.to)] = static_cast<int8_t>(f.value);
}

// ---- capture gain seed --------------------------------------------------------------------------
//
// The positional part of a capture beyond the capturer's own move: taking a far advanced pawn
// (a passer's threat gone) gains most, a central one more than a rim one; taking a piece gains
// more the more central it stood. Each type spans its range from its least to its most telling
// square; Black's rows mirror White's. The fourth-rank pawn entries we ship are kept as given.

struct CaptureRange {
    int code, low, high;
};
const CaptureRange capture_ranges[] = {
    {WHITE_PAWN, -15, 94}, {WHITE_KNIGHT, -102, 48}, {WHITE_BISHOP, -37, 26}, {WHITE_ROOK, -23, 62},
    {WHITE_QUEEN, -43, 30},
};

// 0 .. 1000: how telling the square is for a White piece of the code.
int capture_shape_permille(int code, int square) {
    int file = square & 7, rank = square >> 3;
    if (code == WHITE_PAWN) {
        int advance = rank - 1;  // 0 on the second rank .. 5 on the seventh
        if (advance < 0 || rank == 7) return 0;
        return advance * advance * (6 + from_edge(file)) * 1000 / 225;  // 1000 at d7 and e7
    }
    int centre = (from_edge(file) + 1) * (from_edge(rank) + 1) - 1;  // 0 .. 15
    return centre * 1000 / 15;
}

void build_capture_gain_seed(SeedTables& t) {
    for (const CaptureRange& r : capture_ranges)
        for (int s = 0; s < 64; ++s) {
            int value = r.low + (r.high - r.low) * capture_shape_permille(r.code, s) / 1000;
            if (r.code == WHITE_PAWN && ((s >> 3) == 0 || (s >> 3) == 7)) value = 0;  // no pawn stands there
            t.capture_gain_seed[r.code][s] = static_cast<int16_t>(value);
            t.capture_gain_seed[r.code + 1][s ^ 56] = static_cast<int16_t>(value);
        }
    const int16_t white_pawns_rank4[8] = {-14, 8, 9, 15, 11, 18, 15, -5};
    const int16_t black_pawns_rank4[8] = {-11, 11, 18, 22, 19, 24, 18, -5};
    for (int f = 0; f < 8; ++f) {
        t.capture_gain_seed[WHITE_PAWN][24 + f] = white_pawns_rank4[f];
        t.capture_gain_seed[BLACK_PAWN][24 + f] = black_pawns_rank4[f];
    }
}

SeedTables build_seed_tables() {
    SeedTables t{};
    build_history_seed(t);
    build_gain_seed(t);
    build_capture_gain_seed(t);
    return t;
}

}  // namespace

const SeedTables& seed_tables() {
    static const SeedTables tables = build_seed_tables();
    return tables;
}
