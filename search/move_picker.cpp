/*
 * A staged move picker for the search: each call of next_move_w or next_move_b returns one move
 * and resumes from the stage kept in the MovePicker, so every call for a node must pass the same
 * picker and ply record. The plain stages give the hash move, the first-phase moves best first,
 * the quiet moves and then the deferred moves. The slot stages add two slot moves after the hash
 * move and end with underpromotions. The tactical stages give captures and checks, and PICK_SORTED
 * draws from a prepared list. A returned 0 means the current stage family is used up.
 */
#include "search/move_picker.h"

#include "frontend/globals.h"
#include "position/gen_moves.h"
#include "position/move.h"
#include "position/move_order.h"
#include "position/position.h"

#if __has_include("position/exchange.h")
#include "position/exchange.h"
#else
// Exchange gates by side, called through PickerSide::see_gate; a nonzero result lets a first-phase
// move be returned at once instead of being deferred.
int see_gate_w(int square, uint64_t occupancy, uint64_t allowed, int value);
int see_gate_b(int square, uint64_t occupancy, uint64_t allowed, int value);
#endif

namespace {

constexpr uint64_t SQUARES_MASK = 0xfc3f;                    // from and to
constexpr uint64_t SLOT_COMPARE_MASK = 0x400000000fc3full;   // a promotion slot never matches
constexpr uint64_t FIRST_PHASE_KEYS = 0x2000000000000ull;    // moves below carry no first-phase key
constexpr uint64_t NEEDS_NO_EXCHANGE_TEST = 0xa228000000010000ull;
constexpr uint64_t MOVER_VALUE = 0x3e0000;
constexpr uint64_t ONE_HOT_PAWN = 1ull << 26;
constexpr int RANDOM_ORDER_EXEMPT_CHILD = 3;  // this child orders quiet moves by history as the main does

// Chooses the white or black generator at compile time, so the stage code below is written once
// for both sides.
template <int Us>
struct PickerSide {
    static void first_phase(MovePicker* p, PlyRecord* ply) {
        if constexpr (Us == WHITE) gen_first_phase_w(p->moves, ply, p->hash_move, p->history_half);
        else gen_first_phase_b(p->moves, ply, p->hash_move, p->history_half);
    }
    static void quiets(uint64_t* run, PlyRecord* ply, int half) {
        if constexpr (Us == WHITE) gen_quiets_unordered_w(run, ply, half);
        else gen_quiets_unordered_b(run, ply, half);
    }
    static void random_quiets(uint64_t* run, PlyRecord* ply) {
        if constexpr (Us == WHITE) gen_quiets_random_unordered_w(run, ply);
        else gen_quiets_random_unordered_b(run, ply);
    }
    static void underpromotions(uint64_t* list, PlyRecord* ply) {
        if constexpr (Us == WHITE) gen_underpromotions_w(list, ply);
        else gen_underpromotions_b(list, ply);
    }
    static void tactical(uint64_t* list, uint64_t targets, PlyRecord* ply, uint64_t destinations) {
        if constexpr (Us == WHITE) gen_captures_checks_w(list, targets, ply, destinations);
        else gen_captures_checks_b(list, targets, ply, destinations);
    }
    static int see_gate(int square, uint64_t occupancy, uint64_t allowed, int value) {
        if constexpr (Us == WHITE) return see_gate_w(square, occupancy, allowed, value);
        else return see_gate_b(square, occupancy, allowed, value);
    }
};

// Compares only the from and to fields, which the exchange test reads as bits 10-15 and 0-5.
bool same_squares(uint64_t a, uint64_t b) { return ((a ^ b) & SQUARES_MASK) == 0; }

// The largest move from `index` on; the word at `index` takes its place, so every other
// remaining move stays after `index`. Largest word and place are replaced by conditional
// moves rather than branches, which the data would mispredict.
uint64_t select_largest(uint64_t* list, uint32_t index) {
    // The list must end with a 0 after index. Example: {5, 9, 7, 0} from 0 finds 9 at place 1,
    // writes 5 there giving {5, 5, 7, 0} and returns 9; the caller either writes the move back at
    // index or steps past it.
    uint64_t candidate = list[index];
    uint32_t place = index;
    for (uint32_t i = index + 1; list[i]; ++i) {
        const uint64_t w = list[i];
        const bool larger = w > candidate;
        place = larger ? i : place;
        candidate = larger ? w : candidate;
    }
    list[place] = list[index];
    return candidate;
}

// Promotions never match: two promotions between the same squares may differ in piece.
bool is_slot_move(const MovePicker* p, uint64_t m) {
    // The slot side is cut to its squares while the list side keeps one more bit, so a list word
    // with that bit set never compares equal.
    return (p->slot_move_1 && (m & SLOT_COMPARE_MASK) == (p->slot_move_1 & SQUARES_MASK)) ||
           (p->slot_move_2 && (m & SLOT_COMPARE_MASK) == (p->slot_move_2 & SQUARES_MASK));
}

// After the first phase the slot moves that are still in the list would come again with the
// quiet moves: take them out.
void remove_slot_moves(MovePicker* p) {
    // Compacts in place from the picker's place, keeping order, and writes a fresh terminating 0.
    uint32_t out = p->index;
    for (uint32_t in = p->index; p->moves[in]; ++in) {
        uint64_t m = p->moves[in];
        bool slot = (p->slot_move_1 && same_squares(m, p->slot_move_1)) ||
                    (p->slot_move_2 && same_squares(m, p->slot_move_2));
        if (!slot) p->moves[out++] = m;
    }
    p->moves[out] = 0;
}

// First-phase moves best first; 0 when the first-phase moves are used up (quiet-keyed moves
// stay in the list, to be sorted with the quiet moves).
template <int Us>
uint64_t next_first_phase(MovePicker* p, PlyRecord* ply, bool with_slots) {
    while (p->moves[p->index]) {
        uint64_t m = select_largest(p->moves, p->index);
        // The largest remaining word is below the key, so every remaining word is: it goes back at
        // index, where the quiet stage continues.
        if (m < FIRST_PHASE_KEYS) {
            p->moves[p->index] = m;
            if (with_slots) remove_slot_moves(p);
            break;
        }
        ++p->index;
        if (with_slots && is_slot_move(p, m)) continue;
        // Any of these bits lets the move skip the exchange gate.
        if (m & NEEDS_NO_EXCHANGE_TEST) return m;
        int from = static_cast<int>((m >> 10) & 63), to = static_cast<int>(m & 63);
        uint64_t occupancy = position.occupied & ~(1ull << from);
        if (PickerSide<Us>::see_gate(to, occupancy, ply->recapture_mask, static_cast<int>(m & MOVER_VALUE)))
            return m;
        // A full deferred list cannot take more: such a move is simply searched now.
        if (p->deferred_count >= PICKER_DEFERRED - 1) return m;
        p->deferred[p->deferred_count++] = m;
    }
    // Terminates the deferred list for PICK_DEFERRED; stopping one short of PICK_DEFERRED above
    // keeps this index inside the array.
    p->deferred[p->deferred_count] = 0;
    return 0;
}

template <int Us>
void generate_quiets(MovePicker* p, PlyRecord* ply) {
    // Children other than RANDOM_ORDER_EXEMPT_CHILD use the random order when the picker asks for
    // it.
    if (is_child && process_index != RANDOM_ORDER_EXEMPT_CHILD && p->random_quiets)
        PickerSide<Us>::random_quiets(p->moves + p->index, ply);
    else
        PickerSide<Us>::quiets(p->moves + p->index, ply, p->history_half);
    // Records where the quiet run begins; quiet_at compares the place against it to decide when to
    // sort.
    p->quiet_start = p->index;
    p->quiets_sorted = false;
}

// The quiet word at the picker's place (0 after the last). The generator put the largest word
// first; the rest is sorted when the picker first goes past it.
uint64_t quiet_at(MovePicker* p) {
    // The first quiet move is handed out unsorted; the sort is paid only when a second one is
    // asked for.
    if (!p->quiets_sorted && p->index != p->quiet_start) {
        quiet_in_order(p->moves, static_cast<int>(p->index), static_cast<int>(p->index - p->quiet_start));
        p->quiets_sorted = true;
    }
    return p->moves[p->index];
}

// The quiet destinations of a slot move were already handed out: keep the quiet generator
// from listing them again.
void drop_slot_target(PlyRecord* ply, uint64_t slot) {
    int from = static_cast<int>((slot >> 10) & 63);
    uint64_t to = 1ull << (slot & 63);
    ply->quiet_targets[from] &= ~to;
    if (slot & ONE_HOT_PAWN) ply->pawn_push_targets &= ~to;
}

// Skips quiet words at the current place that repeat a slot move. Slot 1 is checked again after
// slot 2, so both slots are skipped whichever order they appear in; each check may trigger the
// sort in quiet_at.
void skip_slot_moves(MovePicker* p) {
    auto at_slot = [p](uint64_t slot) {
        if (!slot) return false;
        const uint64_t m = quiet_at(p);
        return m && same_squares(m, slot);
    };
    if (at_slot(p->slot_move_1)) ++p->index;
    if (at_slot(p->slot_move_2)) {
        ++p->index;
        if (at_slot(p->slot_move_1)) ++p->index;
    }
}

// Clears the marks of the other kinds and sets PICK_MARK with the one given kind.
uint64_t mark(uint64_t m, uint64_t clear, uint64_t set) { return (m & ~clear) | PICK_MARK | set; }

template <int Us>
uint64_t next_move(MovePicker* p, PlyRecord* ply) {
    // The stage is stored before each return and the cases fall through, so one call can generate
    // a list and return its first move.
    switch (p->stage) {
    case PICK_HASH:
        p->stage = PICK_GEN_FIRST;
        if (p->hash_move) return p->hash_move | PICK_MARK | PICK_MARK_HASH;
        [[fallthrough]];
    case PICK_GEN_FIRST:
        p->stage = PICK_FIRST;
        p->index = 0;
        PickerSide<Us>::first_phase(p, ply);
        [[fallthrough]];
    case PICK_FIRST:
        if (uint64_t m = next_first_phase<Us>(p, ply, false)) return m;
        p->stage = PICK_GEN_QUIETS;
        [[fallthrough]];
    case PICK_GEN_QUIETS:
    case PICK_GEN_QUIETS + 1:
        p->stage = PICK_QUIETS;
        generate_quiets<Us>(p, ply);
        [[fallthrough]];
    case PICK_QUIETS:
        if (uint64_t m = quiet_at(p)) {
            ++p->index;
            return m;
        }
        // The deferred list is read from its start with the same index field.
        p->stage = PICK_DEFERRED;
        p->index = 0;
        [[fallthrough]];
    case PICK_DEFERRED: {
        uint64_t m = p->deferred[p->index];
        if (m) ++p->index;
        // At the end 0 is returned and the stage stays, so further calls also return 0.
        return m;
    }

    case PICK_HASH_SLOTS:
        p->stage = PICK_SLOT_1;
        if (p->hash_move) return mark(p->hash_move, PICK_MARK_SLOT_1 | PICK_MARK_SLOT_2, PICK_MARK_HASH);
        [[fallthrough]];
    case PICK_SLOT_1:
        p->stage = PICK_SLOT_2;
        if (p->slot_move_1) return mark(p->slot_move_1, PICK_MARK_SLOT_2 | PICK_MARK_HASH, PICK_MARK_SLOT_1);
        [[fallthrough]];
    case PICK_SLOT_2:
        p->stage = PICK_GEN_FIRST_SLOTS;
        if (p->slot_move_2) return mark(p->slot_move_2, PICK_MARK_SLOT_1 | PICK_MARK_HASH, PICK_MARK_SLOT_2);
        [[fallthrough]];
    case PICK_GEN_FIRST_SLOTS:
        p->stage = PICK_FIRST_SLOTS;
        p->index = 0;
        PickerSide<Us>::first_phase(p, ply);
        // Done after the first phase and before the quiet generation, which reads these targets.
        drop_slot_target(ply, p->slot_move_1);
        drop_slot_target(ply, p->slot_move_2);
        [[fallthrough]];
    case PICK_FIRST_SLOTS:
        if (uint64_t m = next_first_phase<Us>(p, ply, true)) return m;
        p->stage = PICK_GEN_QUIETS_SLOTS;
        [[fallthrough]];
    case PICK_GEN_QUIETS_SLOTS:
    case PICK_GEN_QUIETS_SLOTS + 1:
        p->stage = PICK_QUIETS_SLOTS;
        generate_quiets<Us>(p, ply);
        [[fallthrough]];
    case PICK_QUIETS_SLOTS:
        skip_slot_moves(p);
        if (uint64_t m = quiet_at(p)) {
            ++p->index;
            return m;
        }
        p->stage = PICK_DEFERRED_SLOTS;
        p->index = 0;
        [[fallthrough]];
    case PICK_DEFERRED_SLOTS:
        if (uint64_t m = p->deferred[p->index]) {
            ++p->index;
            return m;
        }
        // Only the slot family goes on to underpromotions.
        p->stage = PICK_GEN_UNDERPROMOTIONS;
        [[fallthrough]];
    case PICK_GEN_UNDERPROMOTIONS:
        p->stage = PICK_UNDERPROMOTIONS;
        p->index = 0;
        PickerSide<Us>::underpromotions(p->moves, ply);
        [[fallthrough]];
    case PICK_UNDERPROMOTIONS: {
        uint64_t m = p->moves[p->index];
        if (m) ++p->index;
        return m;
    }

    case PICK_TACTICAL_HASH:
        p->stage = PICK_GEN_TACTICAL;
        if (p->hash_move) return p->hash_move | PICK_MARK | PICK_MARK_HASH;
        [[fallthrough]];
    case PICK_GEN_TACTICAL: {
        p->stage = PICK_TACTICAL;
        p->index = 0;
        const int them = Us ^ 1;
        uint64_t targets = position.bitboards[them];
        // Pawns are taken out of the capture targets unless include_pawn_captures is set; moves
        // may go to any square not held by the mover.
        if (!p->include_pawn_captures) targets &= ~position.bitboards[WHITE_PAWN + them];
        PickerSide<Us>::tactical(p->moves, targets, ply, ~position.bitboards[Us]);
        [[fallthrough]];
    }
    case PICK_TACTICAL:
        while (p->moves[p->index]) {
            uint64_t m = select_largest(p->moves, p->index);
            ++p->index;
            // The hash move was already returned at PICK_TACTICAL_HASH, so a generated move on the
            // same squares is passed over.
            if (!(p->hash_move && same_squares(m, p->hash_move))) return m;
        }
        return 0;

    case PICK_SORTED:
        if (!p->moves[p->index]) return 0;
        // The post-increment passes the old place to select_largest and moves the picker past it.
        return select_largest(p->moves, p->index++);
    }
    return 0;
}

}  // namespace

// Entry points by side to move; each instantiates the same stage machine.
uint64_t next_move_w(MovePicker* picker, PlyRecord* ply) { return next_move<WHITE>(picker, ply); }
uint64_t next_move_b(MovePicker* picker, PlyRecord* ply) { return next_move<BLACK>(picker, ply); }
