// Helpers of the generator tests: set up a FEN, run a generator, find moves by their text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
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
    // Zeroed so counters, countermoves and gains left by an earlier case cannot change any move
    // key.
    std::memset(history_w, 0, sizeof history_w);
    std::memset(history_b, 0, sizeof history_b);
    std::memset(countermoves_w, 0, sizeof countermoves_w);
    std::memset(countermoves_b, 0, sizeof countermoves_b);
    std::memset(gain_table_w, 0, sizeof gain_table_w);
    std::memset(gain_table_b, 0, sizeof gain_table_b);
    std::memset(ply_stack, 0, sizeof ply_stack);
    // A FEN that fails to parse is reported, but setup carries on.
    EXPECT_TRUE(parse_fen(fen)) << fen;
    // Record 1 is the root, so generators that read the previous record's move find the zeroed
    // record 0.
    PlyRecord* ply = &ply_stack[1];
    // Only the side to move's filler runs; that side's generators then read the maps from this
    // record.
    side_to_move == WHITE ? fill_attack_maps_w(ply) : fill_attack_maps_b(ply);
    return ply;
}

// Lists end with a zero word, so the copy stops at the first 0 and never includes it.
inline std::vector<Move> to_vector(const Move* list)
{
    std::vector<Move> v;
    for (; *list; ++list) v.push_back(*list);
    return v;
}

inline std::string text_of(Move m)
{
    // Eight bytes hold four coordinate characters, a promotion letter and the terminator.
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
    // Texts include the promotion letter, so e7d8q and e7d8n are told apart.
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
    // The first phase fills the record; a zero at 128 starts an empty run there, so no first-phase
    // word is handed on to the quiet generator.
    list[128] = 0;
    side_to_move == WHITE ? gen_quiets_w(list + 128, ply, 0) : gen_quiets_b(list + 128, ply, 0);
    return to_vector(list + 128);
}

inline std::vector<Move> evasions(uint64_t targets, Move hash_move, int all_promotions)
{
    Move list[256];
    // Evasions take no ply record: the target set, hash move and promotion flag are all the
    // generator is given.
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

// Colour bitboards are indexed by side; side ^ 1 gives the other colour.
inline uint64_t own_pieces() { return position.bitboards[side_to_move]; }
inline uint64_t enemy_pieces() { return position.bitboards[side_to_move ^ 1]; }

// ---- colour mirror: the same case with the colours swapped and the board turned over ------------

inline std::string mirror_fen(const std::string& fen)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits on spaces; the loop runs while start reaches the end, so a trailing space yields an
    // empty last field.
    while (start <= fen.size()) {
        const size_t end = std::min(fen.find(' ', start), fen.size());
        fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    auto swap_case = [](std::string s) {
        for (char& c : s) c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
        return s;
    };
    std::vector<std::string> ranks;
    // Ranks are inserted at the front, so rank 8 ends up last, and each has its piece letters
    // case-swapped.
    for (size_t p = 0, q; p <= fields[0].size(); p = q + 1) {
        q = std::min(fields[0].find('/', p), fields[0].size());
        ranks.insert(ranks.begin(), swap_case(fields[0].substr(p, q - p)));
    }
    std::string board;
    for (const std::string& r : ranks) board += (board.empty() ? "" : "/") + r;
    std::string castling;
    // Each letter of KQkq is kept when its opposite-case letter was present, so KQkq order
    // survives: a white-only K becomes k.
    for (char c : std::string("KQkq"))
        if (fields[2].find(char(std::isupper(c) ? std::tolower(c) : std::toupper(c))) != std::string::npos) castling += c;
    std::string ep = fields[3];
    // Only the rank digit flips: d6 becomes d3 since '1' + '8' - '6' gives '3'.
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    std::string result = board + (fields[1] == "w" ? " b " : " w ") + (castling.empty() ? "-" : castling) + " " + ep;
    // Halfmove and move counters pass through unchanged.
    for (size_t i = 4; i < fields.size(); ++i) result += " " + fields[i];
    return result;
}

// "e2e4" -> "e7e5", promotion letters kept.
inline std::string mirror_move_text(std::string text)
{
    // Rank digits swap end for end: '2' becomes '7', '4' becomes '5'.
    text[1] = char('1' + '8' - text[1]);
    text[3] = char('1' + '8' - text[3]);
    return text;
}

inline std::vector<std::string> mirror_move_texts(std::vector<std::string> texts)
{
    for (std::string& t : texts) t = mirror_move_text(t);
    return texts;
}

// XOR with 56 flips the rank bits of an a1 = 0 index: 12 (e2) becomes 52 (e7).
inline int mirror_square(int s) { return s ^ 56; }
// Each byte is one rank, so reversing the bytes turns the board over and keeps files in place.
inline uint64_t mirror_set(uint64_t set) { return __builtin_bswap64(set); }

// The search tables of one colour, for tests that run a case for both colours.
struct SideTables {
    // Rows of 1024 counters per history half; the quiet-check test writes at 512 plus type times
    // 64 plus square.
    uint16_t (*history)[1024];
    uint16_t (*countermoves)[2];
    int8_t* gain;
    uint64_t* knight_targets_by_gain;
    uint64_t* knight_targets_filtered;
    uint64_t* king_targets_filtered;
    // Single sets are held by address so tests can write through them like the per-square arrays.
    uint64_t* knight_origins_filtered;
    uint64_t* pawn_origins_filtered;
};

inline SideTables tables_of(int side)
{
    if (side == WHITE)
        return {history_w, countermoves_w, gain_table_w, knight_targets_by_gain_w, knight_targets_filtered_w,
                king_targets_filtered_w, &knight_origins_filtered_w, &pawn_origins_filtered_w};
    return {history_b, countermoves_b, gain_table_b, knight_targets_by_gain_b, knight_targets_filtered_b,
            king_targets_filtered_b, &knight_origins_filtered_b, &pawn_origins_filtered_b};
}

// The case's FEN as given (mirror false) or colour-mirrored; `square` and `text` helpers follow.
struct Colouring {
    // BOTH_COLOURS runs each case once as written and once with colours swapped, converting FENs,
    // squares, sets and move texts alike.
    bool mirrored;
    std::string fen(const std::string& f) const { return mirrored ? mirror_fen(f) : f; }
    int square(int s) const { return mirrored ? mirror_square(s) : s; }
    uint64_t set(uint64_t s) const { return mirrored ? mirror_set(s) : s; }
    std::string text(const std::string& t) const { return mirrored ? mirror_move_text(t) : t; }
    std::vector<std::string> texts(const std::vector<std::string>& t) const { return mirrored ? mirror_move_texts(t) : t; }
};
constexpr Colouring BOTH_COLOURS[] = {{false}, {true}};
