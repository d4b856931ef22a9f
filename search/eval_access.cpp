#include "search/eval_access.h"

#include "eval/eval_tables.h"

int piece_square_middlegame(int code, int square) {
    int64_t entry = piece_square_table[code - 2][square];
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(entry));
    int16_t eg = static_cast<int16_t>(low & 0xffff);
    return (low - eg) >> 16;
}

int material_part_of(uint64_t material_key, int material_bias) {
    int material = material_correction(material_key) + material_bias +
                   1024 * material_key_balance(material_key) - 131072;
    return material / 10;
}
