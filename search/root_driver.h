// The root driver: set-up of the root list, the restart point every early end of a search comes
// back to, iterative deepening and the aspiration windows of each iteration.
#pragma once
#include <csetjmp>
#include <cstdint>

// Every early end of a search ("stop", "deny", "take", the node hook's limits) jumps here.
extern jmp_buf restart_point;
// Set by the jumper: true restarts the iterations with the root list as it now stands.
extern bool restart_requested;
// The restart point is set and the search runs below it.
extern bool restart_point_armed;

extern int iteration_depth;
extern bool iteration_time_up;
extern bool sample_output;
extern bool first_window;
extern uint64_t last_sample_move;
extern uint64_t last_sample_key;
extern int last_sample_ply;

// Leaves the running search through the restart point (restart_requested says what then).
// Before the point is set (while the root list is prepared) the request is kept and carried
// out as soon as it is.
void leave_search();

// One complete search of the global position with the side to move of its name.
void drive_search_w();
void drive_search_b();
void search_aspiration_w(int depth);
void search_aspiration_b(int depth);

// The aspiration loop of one iteration around a root search: a narrow window around the
// previous score that widens on the failing side by 15, 40, 80, 160 ..., or one full window.
void run_aspiration(int depth, int previous_score, int lines, int lowest_score,
                    int (*root_search)(int alpha, int beta, int depth));
