// The periodic node hook that make_move_w runs every NODE_CHECK_INTERVAL White moves.
// Placeholder until the search's own hook (input polling, time and node limits) takes over.
#pragma once
#include <cstdint>

constexpr int64_t NODE_CHECK_INTERVAL = 4096;

extern int64_t node_countdown;  // White moves left until the next hook run
extern uint64_t node_batches;   // hook runs since the go, plus one

// Runs when node_countdown has dropped to 0 or below; re-arms the countdown.
void run_node_hook();
