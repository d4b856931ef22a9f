// Quiescence searches: the lines of the tree are scored only after the captures (and, near
// their start, the checks) have been played out. Depth starts at 0 and falls by 1 per ply.
#pragma once
#include "search/ply_record.h"

// Zero-window forms (window beta - 1 .. beta), fail-soft.
int qsearch_w(int beta, int depth, PlyRecord* ply);
int qsearch_b(int beta, int depth, PlyRecord* ply);
int qsearch_check_w(int beta, int depth, PlyRecord* ply);
int qsearch_check_b(int beta, int depth, PlyRecord* ply);

// Full-window forms that finish principal variations, fail-soft.
int qsearch_pv_w(int alpha, int beta, int depth, PlyRecord* ply);
int qsearch_pv_b(int alpha, int beta, int depth, PlyRecord* ply);
int qsearch_pv_check_w(int alpha, int beta, int depth, PlyRecord* ply);
int qsearch_pv_check_b(int alpha, int beta, int depth, PlyRecord* ply);

// Check allowance by how far the static evaluation lies below beta: 3 up to 42, 2 up to 90,
// 1 up to 139, else 0.
int qsearch_check_bonus(int below_beta);

template <int Us> int qsearch(int beta, int depth, PlyRecord* ply);
template <int Us> int qsearch_check(int beta, int depth, PlyRecord* ply);
template <int Us> int qsearch_pv(int alpha, int beta, int depth, PlyRecord* ply);
template <int Us> int qsearch_pv_check(int alpha, int beta, int depth, PlyRecord* ply);
