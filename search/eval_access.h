// The few evaluation tables the search reads directly, behind plain functions.
#pragma once

#include <cstdint>

#include "eval/eval_tables.h"

// Middlegame half of the evaluation's piece-square value of a piece code on a square.
int piece_square_middlegame(int code, int square);
// The material term of the evaluation in centipawns (the part that evaluate subtracts from its
// score to get the positional part): material correction + bias + 1024 per pawn of balance, / 10.
// Inline: every lazy static evaluation reads it.
inline int material_part_of(uint64_t material_key, int material_bias) {
    int material = material_correction(material_key) + material_bias +
                   1024 * material_key_balance(material_key) - 131072;
    return material / 10;
}
