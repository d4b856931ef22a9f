/*
 * Recovers the middlegame value packed above a signed endgame value in a piece-square entry.
 */
#include "search/eval_access.h"

int piece_square_middlegame(int code, int square) {
    int64_t entry = piece_square_table[code - 2][square];
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(entry));
    int16_t eg = static_cast<int16_t>(low & 0xffff);
    return (low - eg) >> 16;
}
