// Learned gain tables: how much a move usually changes the positional part of the evaluation,
// in the mover's favour, and the extra change of captures by captured type and square.
#pragma once

#include <cstdint>

#include "search/ply_record.h"

// Indexed by move & 0xfcff: from * 1024 + (piece type & 3) * 64 + to.
extern int8_t gain_table_w[65536];
extern int8_t gain_table_b[65536];
// [captured piece type][to-square]
extern int16_t capture_gain_w[8][64];
extern int16_t capture_gain_b[8][64];

inline int gain_index(uint64_t move) { return static_cast<int>(move & 0xfcff); }

// Learning from the previous ply's move after a full evaluation of this node.
void learn_gain_w(PlyRecord* record);
void learn_gain_b(PlyRecord* record);
