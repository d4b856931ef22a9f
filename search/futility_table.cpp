#include "search/futility_table.h"

namespace {

struct FutilityRows {
    int16_t v[12][128];
};

// Each pair of depths shares a row: a few leading columns, then one value for every later count.
// The 3000 columns keep the first quiet moves of the deeper rows from ever being pruned.
constexpr FutilityRows make_futility_rows() {
    struct Shape {
        int16_t lead[4];
        int lead_count;
        int16_t rest;
    };
    constexpr Shape shapes[6] = {
        {{30, 22}, 2, 14},           {{30, 22, 14}, 3, -35},          {{3000, 3000, 3000}, 3, -21},
        {{3000, 3000, 3000, 3000}, 4, -17}, {{3000, 3000, 3000, 3000}, 4, 6}, {{3000, 3000, 3000, 3000}, 4, 55},
    };
    FutilityRows rows{};
    for (int depth = 0; depth < 12; ++depth) {
        const Shape& s = shapes[depth / 2];
        for (int n = 0; n < 128; ++n) rows.v[depth][n] = n < s.lead_count ? s.lead[n] : s.rest;
    }
    return rows;
}

constexpr FutilityRows futility_rows = make_futility_rows();

}  // namespace

const int16_t (&futility_table)[12][128] = futility_rows.v;
