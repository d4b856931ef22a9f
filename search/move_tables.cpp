/*
 * Holds the learned move-ordering counters and the updates the search makes to them after a move
 * cuts off or fails. Each update is one template on colour, which Tables<colour> binds at compile
 * time to the White (0) or Black (1) arrays, exported through the _w and _b wrappers. A cutoff
 * stores the reply under the previous move, shifts the killer pair and raises the history counter;
 * a failed quiet move lowers that counter.
 */
#include "search/move_tables.h"

#include <cstring>

uint16_t history_w[2][1024];
uint16_t history_b[2][1024];
uint16_t countermoves_w[512][2];
uint16_t countermoves_b[512][2];
uint16_t evasion_countermoves_w[512][64][2];
uint16_t evasion_countermoves_b[512][64][2];

// Depths 0 to 23 as tuned; every deeper remaining depth takes 212.
const int16_t history_bonus[128] = {
    0, 14, 14, 14, 30, 38, 48, 56, 66, 76, 86, 96, 106, 116, 126, 136,
    146, 156, 164, 172, 180, 188, 196, 204, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
    212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212, 212,
};

namespace {

// 0xfdff is the low 16 bits without CHECK_BIT, so two moves that differ only in giving check
// compare and store alike.
constexpr uint64_t SHORT_MOVE_NO_CHECK = 0xfdff;  // from, to and piece type without the check bit
constexpr uint64_t KILLER_MASK = 0x1ffffffffffffull;
constexpr uint64_t CHECK_BIT = 0x200;

template <int colour>
struct Tables {
    static constexpr auto& history = colour == 0 ? history_w : history_b;
    static constexpr auto& countermoves = colour == 0 ? countermoves_w : countermoves_b;
    static constexpr auto& evasion_countermoves = colour == 0 ? evasion_countermoves_w : evasion_countermoves_b;
};

// Newest reply first; an equal first slot leaves both alone.
void remember_reply(uint16_t (&slots)[2], uint64_t move) {
    uint16_t reply = static_cast<uint16_t>(move & SHORT_MOVE_NO_CHECK);
    // Example: slots {A, B} and reply C become {C, A}; reply A leaves both slots as they are.
    if (slots[0] != reply) {
        slots[1] = slots[0];
        slots[0] = reply;
    }
}

template <int colour>
void update_on_cutoff(uint64_t move, int depth, PlyRecord* ply, int half) {
    // At the first ply record there is no earlier move; a zero previous move also skips the
    // countermove update.
    uint64_t previous = ply > ply_stack ? (ply - 1)->move : 0;
    if (previous) remember_reply(Tables<colour>::countermoves[previous & 0x1ff], move);

    if ((move ^ ply->killers[0]) & SHORT_MOVE_NO_CHECK) {
        ply->killers[1] = ply->killers[0];
        ply->killers[0] = move & KILLER_MASK;
    } else {
        ply->killers[0] &= move | ~CHECK_BIT;  // the check mark stays only when both carry it
    }

    uint16_t& h = Tables<colour>::history[half & 1][move & 0x3ff];
    int32_t value = h;
    // The step is a bonus/4096 share of the distance to the ceiling, so a counter below
    // HISTORY_CEILING stays below it and fits uint16_t: depth 4 gives bonus 30 and lifts 1000 by
    // 30*31765/4096 = 232 to 1232.
    value += history_bonus_at(depth) * (HISTORY_CEILING - value) / 4096;
    h = static_cast<uint16_t>(value);
}

template <int colour>
void history_decrease(uint64_t move, int depth, int half) {
    uint16_t& h = Tables<colour>::history[half & 1][move & 0x3ff];
    int32_t value = h;
    // This is the raise turned toward 0: depth 4 lowers 1000 by 7 to 993, and with the largest
    // bonus, 212, a counter of 19 or less no longer falls because 212*19/4096 truncates to 0.
    value -= history_bonus_at(depth) * value / 4096;
    h = static_cast<uint16_t>(value);
}

template <int colour>
void update_evasion_countermove(uint64_t move, uint64_t previous_move, int king_square) {
    remember_reply(Tables<colour>::evasion_countermoves[previous_move & 0x1ff][king_square & 63], move);
}

}  // namespace

void update_on_cutoff_w(uint64_t move, int depth, PlyRecord* ply, int half) { update_on_cutoff<0>(move, depth, ply, half); }
void update_on_cutoff_b(uint64_t move, int depth, PlyRecord* ply, int half) { update_on_cutoff<1>(move, depth, ply, half); }
void history_decrease_w(uint64_t move, int depth, int half) { history_decrease<0>(move, depth, half); }
void history_decrease_b(uint64_t move, int depth, int half) { history_decrease<1>(move, depth, half); }
void update_evasion_countermove_w(uint64_t move, uint64_t previous_move, int king_square) {
    update_evasion_countermove<0>(move, previous_move, king_square);
}
void update_evasion_countermove_b(uint64_t move, uint64_t previous_move, int king_square) {
    update_evasion_countermove<1>(move, previous_move, king_square);
}
