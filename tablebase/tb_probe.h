// The probe's entry reader, beside tb_probe (tablebase/tb_services.h).
#pragma once

#include <cstdint>

// The value of entry `index` of a table side on the common scale of 8-bit and 16-bit tables:
// 0 a draw, positive a win of the side to move, negative a loss, TB_NO_VALUE no value.
int tb_entry(int id, int side, uint64_t index);
