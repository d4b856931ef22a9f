// Constant tables that a new game puts into the learned search tables.
#pragma once

#include <cstdint>

struct SeedTables {
    // [half][piece code - 2][target square]
    uint16_t history_seed[2][12][64];
    // [block][from][to]: 0 White knight/bishop/rook, 1 White queen, 2 White king (castling as the
    // king's two-square move), 3-5 the same for Black, 6 pawn moves of both colours.
    int8_t gain_seed[7][64][64];
    // [captured piece code][square]
    int16_t capture_gain_seed[16][64];
};

// Built on first use from the rules in seed_tables.cpp (after the evaluation's piece-square
// values exist, which they do from before main).
const SeedTables& seed_tables();

enum GainSeedBlock {
    SEED_WHITE_PIECES, SEED_WHITE_QUEEN, SEED_WHITE_KING,
    SEED_BLACK_PIECES, SEED_BLACK_QUEEN, SEED_BLACK_KING,
    SEED_PAWNS,
};
struct SeedRange {
    int low, high;
};
// The value range each block of the gain seed keeps.
extern const SeedRange gain_seed_range[7];
