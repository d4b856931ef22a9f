// The "info sample" lines of the PV searches in the kelm dialect: how the line of a node the
// root is searching changes, at the deep iterations.
#pragma once
#include <cstdint>

#include "search/ply_record.h"

// The lines are on at this node: deep enough, and on a line the root is searching.
bool sample_lines_on(int depth, int node_kind);

// Before a re-search of `move` (on the board, searched by `side`'s opponent next) that failed
// high: the node's line so far ending in its lead move, the bound, the move and the line
// expected after it. `full_window` tells the full re-search from the zero-window one.
void send_research_sample(int side, PlyRecord* record, int node_kind, bool full_window, uint64_t lead,
                          uint64_t move, int alpha, int entry_alpha);

// After the search of `move` (taken back again) with the result `score`: a first move that
// failed low shows the node's line with its bound, a move inside the window its new line
// (also walked into `html`, the node's line for the HTML log, when given).
void send_move_sample(int side, PlyRecord* record, int node_kind, uint64_t lead, uint64_t move, int score,
                      int best, int alpha, int beta, int entry_alpha, char* html);
