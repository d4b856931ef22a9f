// Helpers of the generator tests: set up a FEN, run a generator, find moves by their text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/fen.h"
#include "position/gen_moves.h"
#include "position/move.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/move_tables.h"
#include "search/phase_settings.h"
#include "search/ply_record.h"

// Clean search tables and ply records, then the position; returns the root record with the
// attack maps of the position filled in.
inline PlyRecord* setup_fen(const char* fen)
{
    std::memset(history_w, 0, sizeof history_w);
    std::memset(history_b, 0, sizeof history_b);
    std::memset(countermoves_w, 0, sizeof countermoves_w);
    std::memset(countermoves_b, 0, sizeof countermoves_b);
    std::memset(gain_table_w, 0, sizeof gain_table_w);
    std::memset(gain_table_b, 0, sizeof gain_table_b);
    std::memset(ply_stack, 0, sizeof ply_stack);
    EXPECT_TRUE(parse_fen(fen)) << fen;
    PlyRecord* ply = &ply_stack[1];
    side_to_move == WHITE ? fill_attack_maps_w(ply) : fill_attack_maps_b(ply);
    return ply;
}

inline std::vector<Move> to_vector(const Move* list)
{
    std::vector<Move> v;
    for (; *list; ++list) v.push_back(*list);
    return v;
}

inline std::string text_of(Move m)
{
    char buf[8];
    write_move_text(m, buf);
    return buf;
}

inline std::vector<std::string> texts_of(const std::vector<Move>& moves)
{
    std::vector<std::string> v;
    for (Move m : moves) v.push_back(text_of(m));
    return v;
}

// The word of the move with this coordinate text, 0 when the list does not hold it.
inline Move find_move(const std::vector<Move>& moves, const std::string& text)
{
    for (Move m : moves)
        if (text_of(m) == text) return m;
    return 0;
}

inline bool holds_move(const std::vector<Move>& moves, const std::string& text) { return find_move(moves, text) != 0; }

// First phase of the side to move on a fresh position (hash move 0, history half 0).
inline std::vector<Move> first_phase(PlyRecord* ply, Move hash_move = 0)
{
    Move list[256];
    side_to_move == WHITE ? gen_first_phase_w(list, ply, hash_move, 0) : gen_first_phase_b(list, ply, hash_move, 0);
    return to_vector(list);
}

inline std::vector<Move> quiets_after_first_phase(PlyRecord* ply, Move hash_move = 0)
{
    Move list[256];
    side_to_move == WHITE ? gen_first_phase_w(list, ply, hash_move, 0) : gen_first_phase_b(list, ply, hash_move, 0);
    list[128] = 0;
    side_to_move == WHITE ? gen_quiets_w(list + 128, ply, 0) : gen_quiets_b(list + 128, ply, 0);
    return to_vector(list + 128);
}

inline std::vector<Move> evasions(uint64_t targets, Move hash_move, int all_promotions)
{
    Move list[256];
    side_to_move == WHITE ? gen_evasions_w(list, targets, hash_move, all_promotions)
                          : gen_evasions_b(list, targets, hash_move, all_promotions);
    return to_vector(list);
}

inline std::vector<Move> captures_checks(PlyRecord* ply, uint64_t capture_targets, uint64_t destinations)
{
    Move list[256];
    side_to_move == WHITE ? gen_captures_checks_w(list, capture_targets, ply, destinations)
                          : gen_captures_checks_b(list, capture_targets, ply, destinations);
    return to_vector(list);
}

inline uint64_t own_pieces() { return position.bitboards[side_to_move]; }
inline uint64_t enemy_pieces() { return position.bitboards[side_to_move ^ 1]; }
