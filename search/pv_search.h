// The PV search: full-window nodes below the root (the first moves of the root and their
// principal variations, and the full re-search of a move that failed high).
#pragma once
#include <cstdint>

#include "search/ply_record.h"

// node_kind: 3 for the root's first moves, 1 for the root's re-search of a fail-high move,
// 0 otherwise. On return record->move holds the best move (0 when nothing raised alpha).
int search_pv_w(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind);
int search_pv_b(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind);
template <int Us> int search_pv(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind);

// Smallest ply index at which a PV search finished a move since the root search reset it to 256,
// and the bound kept there from the root side's point of view (read by the node hook).
extern int root_pv_ply;
extern int root_pv_bound;
extern int posting_depth;
extern uint32_t posting_ticks;

// A pawn of the side landing on `square` can neither be stopped by enemy pawns ahead nor
// taken without being retaken.
bool pawn_test_w(int square);
bool pawn_test_b(int square);

// A clear wrong-bishop ending for the side to move's opponent: the side to move's pawns all on
// a rook file whose promotion square its bishops cannot cover, the defending king in that corner.
bool wrong_bishop_draw_w();
bool wrong_bishop_draw_b();
