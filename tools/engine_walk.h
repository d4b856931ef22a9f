// Test-only: the legal move list of a node built from the engine's own generators the way the
// search builds it, and a perft walk over it. Shared by tools/perft.cpp and the tests.
#pragma once

#include <cstdint>

#include "position/attacks.h"
#include "position/gen_moves.h"
#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"
#include "search/node_hook.h"
#include "search/ply_record.h"

// Largest move list of a node with all four promotions (no position has more than 218 moves).
constexpr int WALK_LIST_SIZE = 320;

// Is the king of colour `side` attacked in the global position?
inline bool walk_king_attacked(int side)
{
    const int enemy = side ^ 1;
    const int k = position.king_square[side];
    const uint64_t occ = position.occupied;
    const uint64_t* bb = position.bitboards;
    const uint64_t pawn_sources = side == WHITE ? pawn_attacks_w[k] : pawn_attacks_b[k];
    return (pawn_sources & bb[WHITE_PAWN + enemy]) || (knight_attacks[k] & bb[WHITE_KNIGHT + enemy]) ||
           (king_attacks[k] & bb[WHITE_KING + enemy]) ||
           (bishop_attacks(k, occ) & (bb[WHITE_BISHOP + enemy] | bb[WHITE_QUEEN + enemy])) ||
           (rook_attacks(k, occ) & (bb[WHITE_ROOK + enemy] | bb[WHITE_QUEEN + enemy]));
}

// The bishop promotion beside a queen promotion: same move with the promotion fields of a bishop.
inline Move walk_bishop_promotion(Move queen_promotion)
{
    return (queen_promotion & ~(MOVE_PROMOTION_TYPE_MASK | MOVE_PROMOTION_ONE_HOT_MASK)) |
           (Move(TYPE_BISHOP) << 42) | MOVE_PROMOTE_BISHOP | MOVE_PROMOTION;
}

inline Move* walk_list_end(Move* p)
{
    while (*p) ++p;
    return p;
}

template <int Us>
void walk_make(Move m, UndoRecord* undo)
{
    if constexpr (Us == WHITE)
        make_move_w(m, undo);
    else
        make_move_b(m, undo);
}

template <int Us>
void walk_unmake(Move m, const UndoRecord* undo)
{
    if constexpr (Us == WHITE)
        unmake_move_w(m, undo);
    else
        unmake_move_b(m, undo);
}

// Legal moves of the node whose ply record is `ply`, Us to move. In check: every evasion with
// all promotions, made and dropped when the own king stays attacked. Otherwise the first
// phase (after the attack maps), the quiet moves and the underpromotions, which are legal as
// generated. Returns the end of the zero-terminated list.
template <int Us>
Move* walk_legal_moves(Move* list, PlyRecord* ply, bool bishop_promotions)
{
    Move* end;
    if (walk_king_attacked(Us)) {
        Us == WHITE ? gen_evasions_w(list, ~0ull, 0, 1) : gen_evasions_b(list, ~0ull, 0, 1);
        end = list;
        for (Move* p = list; *p; ++p) {
            UndoRecord undo;
            walk_make<Us>(*p, &undo);
            const bool legal = !walk_king_attacked(Us);
            walk_unmake<Us>(*p, &undo);
            if (legal) *end++ = *p;
        }
        *end = 0;
    } else {
        if constexpr (Us == WHITE) {
            fill_attack_maps_w(ply);
            gen_first_phase_w(list, ply, 0, 0);
            Move* quiets = walk_list_end(list);
            gen_quiets_w(quiets, ply, 0);
            gen_underpromotions_w(walk_list_end(quiets), ply);
        } else {
            fill_attack_maps_b(ply);
            gen_first_phase_b(list, ply, 0, 0);
            Move* quiets = walk_list_end(list);
            gen_quiets_b(quiets, ply, 0);
            gen_underpromotions_b(walk_list_end(quiets), ply);
        }
        end = walk_list_end(list);
    }
    if (bishop_promotions) {
        Move* const generated_end = end;
        for (Move* p = list; p != generated_end; ++p)
            if ((*p & MOVE_PROMOTION) && move_promotion_type(*p) == TYPE_QUEEN) *end++ = walk_bishop_promotion(*p);
        *end = 0;
    }
    return end;
}

// Number of legal moves of the node, counted in bulk where the generators allow: out of check
// the quiet moves are counted from the destinations the first phase leaves, not generated.
template <int Us>
uint64_t walk_count_moves(PlyRecord* ply, bool bishop_promotions)
{
    Move list[WALK_LIST_SIZE];
    if (walk_king_attacked(Us)) return static_cast<uint64_t>(walk_legal_moves<Us>(list, ply, bishop_promotions) - list);
    uint64_t count = 0;
    if constexpr (Us == WHITE) {
        fill_attack_maps_w(ply);
        gen_first_phase_w(list, ply, 0, 0);
    } else {
        fill_attack_maps_b(ply);
        gen_first_phase_b(list, ply, 0, 0);
    }
    for (const Move* p = list; *p; ++p) {
        ++count;
        if (bishop_promotions && (*p & MOVE_PROMOTION) && move_promotion_type(*p) == TYPE_QUEEN) ++count;
    }
    const uint64_t* bb = position.bitboards;
    const uint64_t quiet_movers =
        ((bb[WHITE_KNIGHT + Us] | bb[WHITE_BISHOP + Us] | bb[WHITE_ROOK + Us]) & ply->movable_pieces) |
        bb[WHITE_QUEEN + Us] | bb[WHITE_KING + Us];
    count += count_squares(ply->pawn_push_targets);
    for (uint64_t movers = quiet_movers; movers; movers &= movers - 1)
        count += count_squares(ply->quiet_targets[lowest_square(movers)]);
    Us == WHITE ? gen_underpromotions_w(list, ply) : gen_underpromotions_b(list, ply);
    return count + static_cast<uint64_t>(walk_list_end(list) - list);
}

// Leaf count of the tree of `depth` plies below the current position, Us to move, with the
// moves of the last ply counted, not made.
template <int Us>
uint64_t walk_perft(int depth, PlyRecord* ply, bool bishop_promotions)
{
    if (depth == 1) return walk_count_moves<Us>(ply, bishop_promotions);
    Move list[WALK_LIST_SIZE];
    Move* end = walk_legal_moves<Us>(list, ply, bishop_promotions);
    if (depth <= 0) return 1;
    uint64_t nodes = 0;
    for (Move* p = list; p != end; ++p) {
        UndoRecord undo;
        walk_make<Us>(*p, &undo);
        ply->move = *p;
        nodes += walk_perft<Us ^ 1>(depth - 1, ply + 1, bishop_promotions);
        walk_unmake<Us>(*p, &undo);
    }
    return nodes;
}

// Perft of the game position with the engine's generators; keeps the node hook from running.
inline uint64_t engine_perft(int depth, bool bishop_promotions)
{
    node_countdown = INT64_MAX / 2;
    PlyRecord* root = &ply_stack[1];
    ply_stack[0].move = 0;
    return side_to_move == WHITE ? walk_perft<WHITE>(depth, root, bishop_promotions)
                                 : walk_perft<BLACK>(depth, root, bishop_promotions);
}
