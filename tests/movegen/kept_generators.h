// The kept copies of the generators (kept_tactical.cpp, kept_quiets.cpp): same contracts as
// the engine's gen_first_phase_*, gen_captures_checks_*, gen_quiets_* and gen_quiets_random_*.
#pragma once

#include <cstdint>

#include "position/move.h"
#include "search/ply_record.h"

uint64_t kept_first_phase_w(Move* list, PlyRecord* ply, Move hash_move, int history_half);
uint64_t kept_first_phase_b(Move* list, PlyRecord* ply, Move hash_move, int history_half);
uint64_t kept_captures_checks_w(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);
uint64_t kept_captures_checks_b(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations);
void kept_quiets_w(Move* run, PlyRecord* ply, int history_half);
void kept_quiets_b(Move* run, PlyRecord* ply, int history_half);
void kept_quiets_random_w(Move* run, PlyRecord* ply);
void kept_quiets_random_b(Move* run, PlyRecord* ply);
