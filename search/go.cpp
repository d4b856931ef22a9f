// start_search and the "go" command: one search from set-up to the best move.
#include "search/go.h"

uint64_t target_time = NO_TIME_LIMIT;
uint64_t max_time = NO_TIME_LIMIT;
int move_time = (int)NO_TIME_LIMIT;
int depth_limit = NO_DEPTH_LIMIT;
int64_t node_limit = NO_NODE_LIMIT;
int64_t iteration_node_limit = NO_NODE_LIMIT;
int min_score = DEFAULT_MIN_SCORE;
uint64_t largest_clock = 0;
uint32_t start_ticks = 0;
uint64_t ponder_key = 0;
bool bestmove_pending = false;
bool searching = false;
bool pondering = false;
bool ponderhit_received = false;
bool play_mode = false;
bool goe_mode = false;
int slave_count = 0;
int go_id = 0;
uint64_t search_moves[MAX_SEARCH_MOVES + 1] = {};
