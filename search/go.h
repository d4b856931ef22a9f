// "go": the per-search limits, the go-line parser, the clock-to-budget rule and start_search.
#pragma once
#include <cstdint>

#include "search/ply_record.h"  // NO_TIME_LIMIT

constexpr int NO_DEPTH_LIMIT = 0x7ffffffe;
constexpr int64_t NO_NODE_LIMIT = INT64_MAX;
constexpr int DEFAULT_MIN_SCORE = -64000;
constexpr int MAX_SEARCH_MOVES = 255;  // search_moves ends at its first 0

// Per-search limits: written by the go parser and start_search, read by the root driver and
// the node hook.
extern uint64_t target_time;
extern uint64_t max_time;
extern int move_time;
extern int depth_limit;  // internal depth units (half plies, display depth * 2 + 6)
extern int64_t node_limit;
extern int64_t iteration_node_limit;
extern int min_score;
extern uint64_t largest_clock;  // largest clock seen since the last new game (unsigned on purpose)
extern uint32_t start_ticks;
extern uint64_t ponder_key;      // key after the last best move and its predicted reply
extern bool bestmove_pending;    // the running go still owes its "bestmove" line
extern bool searching;           // start_search is running
extern bool pondering;           // the go carried "ponder" or "infinite" and no stop/ponderhit came yet
extern bool ponderhit_received;
extern bool play_mode;
extern bool goe_mode;            // auto-play: the go line began with "goe"
extern int slave_count;
extern int go_id;
extern uint64_t search_moves[MAX_SEARCH_MOVES + 1];
// The go line carried the clock of the side to move. An empty or negative clock then still gets
// the smallest budget rather than no limit at all.
extern bool clock_given;

// Everything one go line asks for, before it is applied to the globals above.
struct GoRequest {
  bool goe_mode = false;
  bool pondering = false;
  bool play_mode = false;
  int min_score = DEFAULT_MIN_SCORE;
  int depth_limit = NO_DEPTH_LIMIT;
  int64_t node_limit = NO_NODE_LIMIT;
  int64_t iteration_node_limit = NO_NODE_LIMIT;
  int move_time = (int)NO_TIME_LIMIT;
  int slave_count = 0;
  bool slave_given = false;
  int go_id = 0;
  bool go_id_given = false;
  int hash_age_index = -1;  // -1: the line has no "date"
  int moves_to_go = 0;
  int clock_time = 0;
  bool clock_given = false;  // the side to move's clock token was there (even with 0 or less)
  int increment = 0;
  int contempt = 0;
  int search_move_count = 0;
  uint64_t search_moves[MAX_SEARCH_MOVES + 1] = {};
};

// Turns a coordinate move text into a move word of the game position (0: not a move).
using MoveTextParser = uint64_t (*)(const char* text);

// Parses one go line ("go ..." or "goe ...") for the given side to move (0 White, 1 Black).
// Tokens are compared exactly; numbers are clamped to their fields instead of overflowing.
void parse_go_line(const char* line, int side, MoveTextParser parse_move, GoRequest& out);

// The time-control settings the budget depends on (options, in milliseconds unless noted).
struct TimeControlSettings {
  int hard_buffer = 250;
  int buffer_seconds = 3;
  int normal_move_time = 80;  // percent
  int max_move_time = 100;    // percent
  int hard_move_time = 5;
  int hard_move_depth = 5;    // display depth
  bool ponder = false;
};

struct TimeBudget {
  uint64_t target = NO_TIME_LIMIT;
  uint64_t limit = NO_TIME_LIMIT;
  int depth_limit = 0;  // 0: unchanged; otherwise the depth cap of a nearly empty clock
};

// Divisors of the budget, chosen by the largest clock seen in this game.
struct ClockDivisors {
  int target;     // G
  int increment;  // F
  int limit;      // E
};
ClockDivisors clock_divisors(uint64_t largest_clock);

// The soft target and hard limit for clock time T, increment I and moves to go M of the side to
// move. `surprise` is true when the position is not the one the last ponder move predicted.
TimeBudget allocate_time(int moves_to_go, int clock_time, int increment, uint64_t largest_clock,
                         const TimeControlSettings& tc, bool surprise);

// Internal depth limit of the limited-strength mode for an Elo setting.
int strength_depth_limit(int elo);

// Applies a parsed go line to the per-search globals (the part of "go" before the search runs).
void apply_go_request(const GoRequest& request);

// The "go"/"goe" command: parse, apply, run the search.
void handle_go_command(const char* line);

// One complete search of the game position (see go.cpp for the steps).
void start_search(int moves_to_go, int clock_time, int increment, int contempt);

// "stop": ends a running search (its best move is then printed), or prints the best move a
// finished ponder or infinite search still owes; an idle "stop" prints nothing.
void handle_stop_command();
// "ponderhit": the ponder move was played; the clock of the search now counts.
void handle_ponderhit_command();
// "tt": three built-in test searches (the game position and two fixed positions) to depth
// 10, or to the depth given after the command.
void handle_tt_command(const char* line);

// The material adjustments per piece slot from the piece options (centipawn offsets); in play
// mode with Black to move the two colours' options change places.
void compute_piece_bias(const int piece_options[12], bool swap_colours, int32_t bias[12]);
