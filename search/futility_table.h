// Futility margins of the zero-window searches by remaining depth and by the number of
// non-captures already searched at the node.
#pragma once

#include <cstdint>

extern const int16_t (&futility_table)[12][128];

// The searches count non-captures without bound; past the row's end the last column holds.
inline int futility_margin(int row, int searched_quiets) {
    return futility_table[row][searched_quiets < 0 ? 0 : searched_quiets > 127 ? 127 : searched_quiets];
}
