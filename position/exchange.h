// Exchange tests: can a piece of value v (units of 0x10000) stand on a square against the
// captures the opponent has there? The capture sequence is played out on bitboards, cheapest
// piece first on both sides. 0 means the piece is lost, non-zero that it holds.
#pragma once
#include <cstdint>

// `occupancy`: the occupied squares to work with (without the mover's from-square); `allowed`:
// the enemy pieces that may capture (pinned ones left out). The own side is never restricted.
int see_gate_w(int square, uint64_t occupancy, uint64_t allowed, int v);
int see_gate_b(int square, uint64_t occupancy, uint64_t allowed, int v);
// The same, but an even trade already counts as a loss.
int see_gate_strict_w(int square, uint64_t occupancy, uint64_t allowed, int v);
int see_gate_strict_b(int square, uint64_t occupancy, uint64_t allowed, int v);

constexpr int SEE_UNIT = 0x10000;
