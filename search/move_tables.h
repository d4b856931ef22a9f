// Learned move-ordering tables: history counters, countermoves, check-evasion countermoves and
// the killer bookkeeping after a cutoff. The _w tables hold White's moves, the _b tables Black's.
#pragma once

#include <cstdint>

#include "search/ply_record.h"

constexpr int HISTORY_CEILING = 32765;
constexpr int HISTORY_MAX_DEPTH = 127;  // depths beyond it take the last bonus

// [half][move & 0x3ff]: to-square, piece type and gives-check bit of a quiet move.
extern uint16_t history_w[2][1024];
extern uint16_t history_b[2][1024];
// [previous move & 0x1ff][slot]: replies (move & 0xfdff) that refuted the opponent's last move.
extern uint16_t countermoves_w[512][2];
extern uint16_t countermoves_b[512][2];
// [previous move & 0x1ff][own king square][slot]: the same for check evasions.
extern uint16_t evasion_countermoves_w[512][64][2];
extern uint16_t evasion_countermoves_b[512][64][2];

// Share of the distance to the ceiling (or to 0) that one cutoff (or failure) moves a counter,
// in 4096ths, by remaining depth in half plies.
extern const int16_t history_bonus[128];

// Bonus index for a remaining depth: searches pass depths beyond the table (extensions on top of
// the deepest iterations), which take the last entry.
inline int history_bonus_at(int depth) {
    return history_bonus[depth < 0 ? 0 : depth > HISTORY_MAX_DEPTH ? HISTORY_MAX_DEPTH : depth];
}

// Countermove, killer and history update after a quiet move caused a cutoff.
void update_on_cutoff_w(uint64_t move, int depth, PlyRecord* ply, int half);
void update_on_cutoff_b(uint64_t move, int depth, PlyRecord* ply, int half);
// History decrease after a searched quiet move that did not cut off.
void history_decrease_w(uint64_t move, int depth, int half);
void history_decrease_b(uint64_t move, int depth, int half);
// Evasion countermove update after a cutoff by a non-capturing evasion.
void update_evasion_countermove_w(uint64_t move, uint64_t previous_move, int king_square);
void update_evasion_countermove_b(uint64_t move, uint64_t previous_move, int king_square);

// New-game part of the search tables: history and gain tables from their seeds, countermoves,
// evasion countermoves and every killer cleared.
void reset_search_tables();
