// Shared pieces of the move generators: colour traits, board access, the pin and
// discovered-check analysis, and list helpers. Private to position/gen_*.cpp.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "position/attacks.h"
#include "position/move.h"
#include "position/move_order.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/move_tables.h"
#include "search/phase_settings.h"
#include "search/ply_record.h"

#if __has_include("position/exchange.h")
#include "position/exchange.h"
#else
int see_gate_w(int square, uint64_t occupancy, uint64_t allowed, int value);
int see_gate_b(int square, uint64_t occupancy, uint64_t allowed, int value);
#endif

// Everything that differs between the White and the Black generator: piece codes, the
// direction of pawn moves, the relative ranks and the per-colour tables.
template <int Us>
struct GenSide {
    static constexpr int THEM = Us ^ 1;
    static constexpr int PAWN = 2 + Us, KNIGHT = 4 + Us, BISHOP = 6 + Us, ROOK = 8 + Us, QUEEN = 10 + Us,
                         KING = 12 + Us;
    static constexpr int ENEMY_PAWN = 2 + THEM, ENEMY_KNIGHT = 4 + THEM, ENEMY_BISHOP = 6 + THEM,
                         ENEMY_ROOK = 8 + THEM, ENEMY_QUEEN = 10 + THEM, ENEMY_KING = 12 + THEM;
    static constexpr uint64_t RANK_2 = Us == WHITE ? 0xff00ull : 0x00ff000000000000ull;
    static constexpr uint64_t RANK_3 = Us == WHITE ? 0xff0000ull : 0x0000ff0000000000ull;
    static constexpr uint64_t RANK_7 = Us == WHITE ? 0x00ff000000000000ull : 0xff00ull;
    static constexpr uint64_t RANK_8 = Us == WHITE ? 0xff00000000000000ull : 0xffull;
    // Ranks 2 to 6 seen from this side: the pawns whose pushes do not promote.
    static constexpr uint64_t RANKS_2_TO_6 = Us == WHITE ? 0x0000ffffffffff00ull : 0x00ffffffffff0000ull;

    // Square steps of a pawn: forward, forward towards file a ("left"), towards file h ("right").
    static constexpr int UP = Us == WHITE ? 8 : -8;
    static constexpr int UP_LEFT = Us == WHITE ? 7 : -9;
    static constexpr int UP_RIGHT = Us == WHITE ? 9 : -7;

    static uint64_t up(uint64_t b) { return Us == WHITE ? b << 8 : b >> 8; }
    static uint64_t up_left(uint64_t b) { return Us == WHITE ? (b & ~FILE_A) << 7 : (b & ~FILE_A) >> 9; }
    static uint64_t up_right(uint64_t b) { return Us == WHITE ? (b & ~FILE_H) << 9 : (b & ~FILE_H) >> 7; }
    static uint64_t enemy_pawn_attacks(uint64_t pawns)
    {
        return Us == WHITE ? pawn_attack_set_b(pawns) : pawn_attack_set_w(pawns);
    }
    // Squares an own pawn standing on s attacks.
    static uint64_t pawn_attacks_from(int s) { return Us == WHITE ? pawn_attacks_w[s] : pawn_attacks_b[s]; }
    // Squares from which an own pawn attacks s.
    static uint64_t pawn_sources_of(int s) { return Us == WHITE ? pawn_attacks_b[s] : pawn_attacks_w[s]; }

    static int see_gate(int square, uint64_t occupancy, uint64_t allowed, int value)
    {
        return Us == WHITE ? see_gate_w(square, occupancy, allowed, value)
                           : see_gate_b(square, occupancy, allowed, value);
    }
    static uint64_t enemy_attack_map(const PlyRecord* ply) { return Us == WHITE ? ply->attacks_b : ply->attacks_w; }
};

inline uint64_t word_on(int s) { return position.at(s); }
inline uint64_t pieces_of(int code) { return position.bitboards[code]; }

// The search tables of the side to move that the generators read.
template <int Us>
inline const uint16_t (*history_table())[1024] { return Us == WHITE ? history_w : history_b; }
template <int Us>
inline const uint16_t (*countermove_table())[2] { return Us == WHITE ? countermoves_w : countermoves_b; }
template <int Us>
inline const int8_t* gain_table_of() { return Us == WHITE ? gain_table_w : gain_table_b; }
template <int Us>
inline const uint64_t* knight_targets_by_gain_of() { return Us == WHITE ? knight_targets_by_gain_w : knight_targets_by_gain_b; }
template <int Us>
inline const uint64_t* knight_targets_filtered_of() { return Us == WHITE ? knight_targets_filtered_w : knight_targets_filtered_b; }
template <int Us>
inline const uint64_t* king_targets_filtered_of() { return Us == WHITE ? king_targets_filtered_w : king_targets_filtered_b; }
template <int Us>
inline uint64_t knight_origins_filtered_of() { return Us == WHITE ? knight_origins_filtered_w : knight_origins_filtered_b; }
template <int Us>
inline uint64_t pawn_origins_filtered_of() { return Us == WHITE ? pawn_origins_filtered_w : pawn_origins_filtered_b; }

// Visits the squares of a set, lowest first.
#define FOR_EACH_SQUARE(sq, set) \
    for (uint64_t sq##_left = (set); sq##_left; sq##_left &= sq##_left - 1) \
        if (const int sq = lowest_square(sq##_left); true)

// What the first phase and the captures-and-checks generator work out before listing moves:
// pins of the side to move, the squares from which a piece checks the enemy king, and the
// squares whose own piece would uncover a check (cleared in the recapture mask).
struct GenAnalysis {
    uint64_t own, enemy, occupied;
    int own_king, enemy_king;
    uint64_t pinned;          // own pieces that are the single blocker before an enemy slider
    uint64_t movable;         // own pieces that may move at all, before discoverers leave
    uint64_t bishop_checks;   // squares from which a bishop would attack the enemy king
    uint64_t rook_checks;     // squares from which a rook would attack the enemy king
    uint64_t recapture_mask;  // every square except the discoverer squares
};

// Where the attacks of an own slider on s, along its line to the enemy king on k, meet the
// king's attacks of the same kind: the single piece between them, or nothing behind two or more.
// With nothing between (a check, which the side to move does not give) it is every square between.
inline uint64_t meeting_squares(int s, int k, uint64_t occupied)
{
    const uint64_t between = between_mask[s][k] & ~square_bit(k);
    const uint64_t blockers = between & occupied;
    if (!blockers) return between;
    return (blockers & (blockers - 1)) ? 0 : blockers;
}

template <int Us>
inline void analyse_for_generation(GenAnalysis& a)
{
    using S = GenSide<Us>;
    a.own = pieces_of(Us);
    a.enemy = pieces_of(S::THEM);
    a.occupied = position.occupied;
    a.own_king = position.king_square[Us];
    a.enemy_king = position.king_square[S::THEM];
    const uint64_t occ = a.occupied;
    const int ok = a.own_king;

    uint64_t diagonal_pins = 0, line_pins = 0;
    FOR_EACH_SQUARE(s, bishop_rays[ok] & (pieces_of(S::ENEMY_BISHOP) | pieces_of(S::ENEMY_QUEEN))) {
        const uint64_t blockers = between_mask[s][ok] & ~square_bit(ok) & occ;
        if ((blockers & (blockers - 1)) == 0) diagonal_pins |= blockers;
    }
    FOR_EACH_SQUARE(s, rook_rays[ok] & (pieces_of(S::ENEMY_ROOK) | pieces_of(S::ENEMY_QUEEN))) {
        const uint64_t blockers = between_mask[s][ok] & ~square_bit(ok) & occ;
        if ((blockers & (blockers - 1)) == 0) line_pins |= blockers;
    }
    diagonal_pins &= a.own;
    line_pins &= a.own;
    a.pinned = diagonal_pins | line_pins;
    const uint64_t knights = pieces_of(S::KNIGHT), pawns = pieces_of(S::PAWN);
    const uint64_t frozen_on_diagonal = diagonal_pins & (pieces_of(S::ROOK) | knights | pawns);
    const uint64_t frozen_on_line =
        line_pins & (pieces_of(S::BISHOP) | knights | (pawns & (rank_masks[ok] | S::RANK_7)));
    a.movable = a.own & ~frozen_on_diagonal & ~frozen_on_line;

    const int ek = a.enemy_king;
    a.bishop_checks = bishop_attacks(ek, occ);
    a.rook_checks = rook_attacks(ek, occ);
    uint64_t mask = ~0ull;
    FOR_EACH_SQUARE(s, (rook_rays[ek] & (pieces_of(S::ROOK) | pieces_of(S::QUEEN))) |
                           (bishop_rays[ek] & (pieces_of(S::BISHOP) | pieces_of(S::QUEEN))))
        mask ^= meeting_squares(s, ek, occ);
    a.recapture_mask = mask;
}

// The line a pinned queen, bishop or rook may still move along.
template <int Us>
inline uint64_t pin_line_of(const GenAnalysis& a, int s, int code)
{
    if (!(a.pinned & square_bit(s))) return ~0ull;
    if (code == GenSide<Us>::QUEEN) return ray_beyond[a.own_king][s];
    if (code == GenSide<Us>::BISHOP) return bishop_rays[a.own_king];
    return rook_rays[a.own_king];
}
