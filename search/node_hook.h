// The periodic node hook that make_move_w runs every NODE_CHECK_INTERVAL White moves.
#pragma once
#include <cstdint>

constexpr int64_t NODE_CHECK_INTERVAL = 4096;

extern int64_t node_countdown;  // White moves left until the next hook run
extern uint64_t node_batches;   // hook runs since the go, plus one

extern uint32_t last_info_ticks;  // tick count of the last "info time" line

// Runs when node_countdown has dropped to 0 or below: re-arms the countdown and, while a search
// runs, polls the input, takes the time decision, prints "info time" each second and leaves the
// search at its time and node limits (the move is then not made).
void run_node_hook();
