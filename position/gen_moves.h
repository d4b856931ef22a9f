// The move generators of the search. Every generator writes Move words with their ordering
// keys in the high bits (the larger unsigned word is the better move) and ends its list with 0.
// _w: White to move, _b: Black to move. No generator produces a bishop promotion.
#pragma once

#include <cstdint>

#include "position/move.h"
#include "search/ply_record.h"

// Side to move in check: safe king moves and, against a single checker, captures of it and
// blocks, with promotions and en passant. Pins are not looked at: the caller makes each move
// and drops it when its own king is then attacked. `targets` limits every destination except
// en passant; `all_promotions` 1 gives queen, knight and rook for every promotion, 0 only the
// queen and a checking knight. Words equal to `hash_move` carry the hash mark.
void gen_evasions_w(Move* list, uint64_t targets, Move hash_move, int all_promotions);
void gen_evasions_b(Move* list, uint64_t targets, Move hash_move, int all_promotions);

// Side to move not in check; the enemy attack map of `ply` must describe the position.
// Lists captures, checks, castling, en passant, queen promotions and checking knight
// promotions (all legal), leaves the quiet moves in ply->quiet_targets, pawn_push_targets and
// movable_pieces for the quiet generators, and returns the recapture mask (also stored).
// `hash_move` (already searched) is not listed; `history_half` picks the history half.
uint64_t gen_first_phase_w(Move* list, PlyRecord* ply, Move hash_move, int history_half);
uint64_t gen_first_phase_b(Move* list, PlyRecord* ply, Move hash_move, int history_half);

// Side to move not in check: captures of `capture_targets` and checks that do not lose the
// moving piece, pieces and pawn pushes ending on `destinations`; en passant and promotions
// always. Returns the recapture mask (also stored); leaves nothing for a second phase.
uint64_t gen_captures_checks_w(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);
uint64_t gen_captures_checks_b(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);
// The same list where the record holds no attack map of this position: the few squares the
// generator asks about (king captures, promotion squares) are tested on the board, which gives
// the exact map's answers. Leaves the record's maps as they were.
uint64_t gen_captures_checks_unmapped_w(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);
uint64_t gen_captures_checks_unmapped_b(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);

// Quiet moves left by the first phase of the same node. gen_quiets_* and gen_quiets_random_*
// append to the zero-terminated run starting at `run`, give killer (and countermove) bonuses
// to the whole run and sort it; the gain-based ones write a new list.
void gen_quiets_w(Move* run, PlyRecord* ply, int history_half);
void gen_quiets_b(Move* run, PlyRecord* ply, int history_half);
void gen_quiets_random_w(Move* run, PlyRecord* ply);
void gen_quiets_random_b(Move* run, PlyRecord* ply);
// The same runs with only their largest word put first: a reader takes them best first with
// quiet_in_order (position/move_order.h), which sorts the rest only when it is asked for.
void gen_quiets_unordered_w(Move* run, PlyRecord* ply, int history_half);
void gen_quiets_unordered_b(Move* run, PlyRecord* ply, int history_half);
void gen_quiets_random_unordered_w(Move* run, PlyRecord* ply);
void gen_quiets_random_unordered_b(Move* run, PlyRecord* ply);
void gen_quiets_by_gain_w(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks);
void gen_quiets_by_gain_b(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks);
void gen_quiets_gain_filtered_w(Move* list, PlyRecord* ply, int min_gain);
void gen_quiets_gain_filtered_b(Move* list, PlyRecord* ply, int min_gain);

// Knight and rook promotions the first phase did not list (legal, unsorted).
void gen_underpromotions_w(Move* list, PlyRecord* ply);
void gen_underpromotions_b(Move* list, PlyRecord* ply);
