// Rules of the scout search (zero-window nodes not in check, 6 to 11 half plies) that decide
// depths and pruning without searching; the search itself is search_scout_w/_b in
// search/node_searches.h.
#pragma once
#include <cstdint>

#include "position/move.h"
#include "search/ply_record.h"

// Depth of the search that answers the null move: 0 for quiescence, else the shallow search's.
int scout_null_reply_depth(int depth, int static_eval, int beta);
// Reduction of a late quiet move after `searched` moves.
int scout_late_move_reduction(int depth, int searched, bool expected_cut);
// Whether a move is dropped before it is made: history, move count, futility (static_eval of the
// record plus the move's learned gain) or the exchange test.
template <int Us>
bool scout_prunes(Move m, int depth, int quiets, uint32_t node_flags, const PlyRecord* record, int beta);
