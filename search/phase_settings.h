// Per-go search settings: margins blended by the material on the board, and the phase-selected
// move-generation masks of the gain-based quiet generators. Rewritten at every go.
#pragma once

#include <cstdint>

// Material bracket 0..3: phase material / 6, capped at 3.
extern int material_phase;

extern int qsearch_delta_pawn, qsearch_delta_minor, qsearch_delta_rook;
extern int qsearch_lazy_low, qsearch_lazy_high, qsearch_check_margin;
extern int scout_lazy_low, scout_lazy_high, shallow_lazy_low, shallow_lazy_high;
extern int shallow_static_cut_margin, shallow_static_cut_margin_deep;
extern int threat_margin_pawn, threat_margin_minor, threat_margin_major;
extern int shallow_futility_margin, shallow_capture_margin, shallow_pawn_capture_margin;
extern int shallow_quiet_filter_margin;
// [scout node flag][remaining depth / 2]
extern int quiet_move_margin[2][10];
extern int pawn_capture_margin[2][10];

// Destinations per piece square and origin sets for the gain-based quiet generators.
extern uint64_t knight_targets_by_gain_w[64], knight_targets_by_gain_b[64];
extern uint64_t knight_targets_filtered_w[64], knight_targets_filtered_b[64];
extern uint64_t king_targets_filtered_w[64], king_targets_filtered_b[64];
extern uint64_t knight_origins_filtered_w, knight_origins_filtered_b;
extern uint64_t pawn_origins_filtered_w, pawn_origins_filtered_b;

// Phase material P of the global position: minors + 2 * rooks + 4 * queens of both colours.
int phase_material();
// Everything above from the global position.
void select_phase_masks();
// The same for a given phase material (select_phase_masks with P already counted).
void select_phase_masks_for(int phase_material);
void compute_search_margins(double x, double y);
