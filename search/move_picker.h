// Staged move picker: hash move, slot moves, first-phase moves best first (exchange losers
// deferred), quiet moves, deferred moves and, at deep nodes, underpromotions. Moves are
// generated only when their stage is reached.
#pragma once

#include <cstdint>
#include <type_traits>

#include "search/ply_record.h"

// Stage numbers are part of the interface: callers set an entry stage and may read it back.
enum PickStage : int {
    PICK_HASH = 4,                  // entry
    PICK_GEN_FIRST = 5,
    PICK_FIRST = 6,                 // entry when the caller generated the first phase itself
    PICK_GEN_QUIETS = 7,            // 7 and 8
    PICK_QUIETS = 9,
    PICK_DEFERRED = 10,
    PICK_HASH_SLOTS = 11,           // entry of the slot sequence
    PICK_SLOT_1 = 12,
    PICK_SLOT_2 = 13,
    PICK_GEN_FIRST_SLOTS = 14,
    PICK_FIRST_SLOTS = 15,
    PICK_GEN_QUIETS_SLOTS = 16,     // 16 and 17
    PICK_QUIETS_SLOTS = 18,
    PICK_DEFERRED_SLOTS = 19,
    PICK_GEN_UNDERPROMOTIONS = 20,
    PICK_UNDERPROMOTIONS = 21,
    PICK_TACTICAL_HASH = 27,        // entry of a tactical-only node
    PICK_GEN_TACTICAL = 28,
    PICK_TACTICAL = 29,             // entry when the caller filled the list itself
    PICK_SORTED = 30,               // entry for a caller-filled list handed out best first
};

constexpr int PICKER_MOVES = 256;     // 255 moves and the terminator
constexpr int PICKER_DEFERRED = 64;   // 63 moves and the terminator

// Marks on the moves handed out by the hash and slot stages.
constexpr uint64_t PICK_MARK = 1ull << 63;
constexpr uint64_t PICK_MARK_HASH = 1ull << 39;
constexpr uint64_t PICK_MARK_SLOT_1 = 1ull << 38;
constexpr uint64_t PICK_MARK_SLOT_2 = 1ull << 37;

struct MovePicker {
    uint64_t moves[PICKER_MOVES];
    uint64_t deferred[PICKER_DEFERRED];
    int stage;
    uint32_t index;
    uint64_t hash_move;
    uint64_t slot_move_1;
    uint64_t slot_move_2;
    uint32_t deferred_count;
    bool include_pawn_captures;
    int history_half;
    bool random_quiets;
    uint32_t quiet_start;   // where the quiet run begins in `moves`
    bool quiets_sorted;     // the quiet run past its first word is in order
};
// The picker lives in node-search frames, which a jump to the restart point may skip.
static_assert(std::is_trivially_destructible_v<MovePicker>);

// Sets the fields every entry stage needs; the caller then sets the moves it has.
inline void start_picker(MovePicker* p, int entry_stage, uint64_t hash_move, int history_half) {
    p->stage = entry_stage;
    p->index = 0;
    p->deferred_count = 0;
    p->hash_move = hash_move;
    p->slot_move_1 = p->slot_move_2 = 0;
    p->include_pawn_captures = false;
    p->history_half = history_half;
    p->random_quiets = false;
    p->quiet_start = 0;
    p->quiets_sorted = false;
    p->moves[0] = 0;
    p->deferred[0] = 0;
}

// The next pseudo-legal move of the node, 0 when there is none left. Stop calling after the
// first 0 (stage PICK_SORTED keeps answering 0).
uint64_t next_move_w(MovePicker* picker, PlyRecord* ply);
uint64_t next_move_b(MovePicker* picker, PlyRecord* ply);
