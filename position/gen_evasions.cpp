// Check evasions: one pass of square-set arithmetic, pins left to the caller's make-and-test.
#include "position/gen_common.h"
#include "position/gen_moves.h"

namespace {

constexpr Move HASH_MARK = 0x8000008000000000ull;
constexpr Move PROMOTION_BIT = 1ull << 50;
constexpr Move SAME_MOVE = 0xfc3f;
constexpr Move SAME_PROMOTION = 0x1e0000000fc3full;
// A promotion is the pawn's word with the key bits 42-48 replaced by the promotion fields:
// promotion type in 42-44, one-hot piece in 45-48 and the promotion flag, bit 50.
constexpr Move PROMOTION_CLEAR = 0xfffe03ffffffffffull;
constexpr Move QUEEN_PROMOTION = 0x5140000000000ull;
constexpr Move KNIGHT_PROMOTION = 0x4840000000000ull;
constexpr Move ROOK_PROMOTION = 0x4580000000000ull;

// Victim mask and constant (mover type, one-hot bits, order) of each mover's evasion word.
struct EvasionForm {
    Move victim_mask;
    Move constant;
    int type;
};
constexpr EvasionForm KNIGHT_FORM{0x2b72800038060000ull, 0x400002060040ull, 1};
constexpr EvasionForm BISHOP_FORM{0x2b72800038060000ull, 0x300001060080ull, 2};
constexpr EvasionForm ROOK_FORM{0x2b528000380e0000ull, 0x2000008a0180ull, 6};
constexpr EvasionForm QUEEN_FORM{0x29528000381e0000ull, 0x100000520140ull, 5};
constexpr EvasionForm KING_FORM{0x2952000038020000ull, 0x600000230100ull, 4};
constexpr Move PAWN_CAPTURE_MASK = 0x2b7a000038010000ull;
constexpr Move PAWN_CAPTURE = 0xd000040000c0ull;
constexpr Move PAWN_PUSH = 0x5000040200c0ull;
constexpr Move EN_PASSANT = 0x418d0001c0000c0ull;
constexpr int PAWN_TYPE = 3;

// Puts the destination in bits 0-5 and the origin from bit 10 up; for example, from 12 to 28 gives
// 28 + 12 * 1024 = 12316.
inline Move base_of(int from, int to) { return static_cast<Move>(to + 1024 * from); }
// A step from the checker can leave the board, for example 3 - 9 = -6; such squares give false
// instead of shifting by a negative amount.
inline bool holds(uint64_t set, int s) { return s >= 0 && s < 64 && ((set >> s) & 1); }

// History counter of half 0 for a quiet evasion, its top twelve bits placed in bits 32-43.
template <int Us>
Move history_key(int to, int type)
{
    // Masking with 0xfff0 drops the counter's low four bits, and the shift by 28 moves bits 4-15
    // to bits 32-43, so, for example, counters 0x1234 and 0x1237 give the same key.
    return static_cast<Move>(history_table<Us>()[0][to + 64 * type] & 0xfff0) << 28;
}

// For each origin, reach is the slider attacks over the current occupancy, or the knight table
// when slider is false, so attacks is not called then and may be nullptr. Pins are not checked
// here.
template <int Us>
Move* add_piece_moves(Move* out, uint64_t pieces, uint64_t destinations, const EvasionForm& form, bool slider,
                      uint64_t (*attacks)(int, uint64_t))
{
    FOR_EACH_SQUARE(from, pieces) {
        const uint64_t reach = slider ? attacks(from, position.occupied) : knight_attacks[from];
        FOR_EACH_SQUARE(to, reach & destinations)
            *out++ = history_key<Us>(to, form.type) ^ (word_on(to) & form.victim_mask) ^ base_of(from, to) ^
                     form.constant;
    }
    return out;
}

// A pawn move onto the last rank becomes the queen promotion, the knight when asked for or
// when the new knight checks, and the rook when asked for.
template <int Us>
Move* add_pawn_move(Move* out, Move word, int to, bool all_promotions)
{
    // Moves that do not reach the last rank are written unchanged, as one word.
    if (!(GenSide<Us>::RANK_8 & square_bit(to))) {
        *out++ = word;
        return out;
    }
    const Move bare = word & PROMOTION_CLEAR;
    *out++ = bare | QUEEN_PROMOTION;
    // Without all_promotions, the knight is still listed when the knight on the promotion square
    // would attack the enemy king.
    if (all_promotions || (knight_attacks[to] & square_bit(position.king_square[GenSide<Us>::THEM])))
        *out++ = bare | KNIGHT_PROMOTION;
    if (all_promotions) *out++ = bare | ROOK_PROMOTION;
    return out;
}

// Squares the enemy attacks, with sliders looking through the own king so that the king
// cannot step back along a checking line. Only pieces that can reach the king's box count.
template <int Us>
uint64_t attacks_around_king()
{
    using S = GenSide<Us>;
    const int ok = position.king_square[Us];
    // The own king is removed from the occupancy so a slider ray runs on past it. With a rook
    // checking along a rank, the square behind the king then counts as attacked, and the king
    // cannot retreat along the rook's line.
    const uint64_t through_king = position.occupied & ~square_bit(ok);
    // Pawn attacks and the enemy king's squares are added whole. Queens, below, are added without
    // a zone test.
    uint64_t attacked = S::enemy_pawn_attacks(pieces_of(S::ENEMY_PAWN)) |
                        king_attacks[position.king_square[S::THEM]];
    FOR_EACH_SQUARE(s, pieces_of(S::ENEMY_KNIGHT) & knight_zone[ok]) attacked |= knight_attacks[s];
    FOR_EACH_SQUARE(s, pieces_of(S::ENEMY_BISHOP) & bishop_zone[ok]) attacked |= bishop_attacks(s, through_king);
    FOR_EACH_SQUARE(s, pieces_of(S::ENEMY_ROOK) & rook_zone[ok]) attacked |= rook_attacks(s, through_king);
    FOR_EACH_SQUARE(s, pieces_of(S::ENEMY_QUEEN)) attacked |= queen_attacks(s, through_king);
    return attacked;
}

// Looks outward from the own king with each piece's attack pattern and keeps the enemy pieces of
// that kind found there. The result is a square set with one bit per checker.
template <int Us>
uint64_t checkers_of_king()
{
    using S = GenSide<Us>;
    const int ok = position.king_square[Us];
    const uint64_t occ = position.occupied;
    const uint64_t queens = pieces_of(S::ENEMY_QUEEN);
    return (rook_attacks(ok, occ) & (pieces_of(S::ENEMY_ROOK) | queens)) |
           (bishop_attacks(ok, occ) & (pieces_of(S::ENEMY_BISHOP) | queens)) |
           (knight_attacks[ok] & pieces_of(S::ENEMY_KNIGHT)) |
           (S::pawn_attacks_from(ok) & pieces_of(S::ENEMY_PAWN));
}

template <int Us>
Move* add_blocks_and_captures(Move* out, int checker, uint64_t targets, bool all_promotions)
{
    using S = GenSide<Us>;
    const int ok = position.king_square[Us];
    const uint64_t occ = position.occupied;
    const uint64_t pawns = pieces_of(S::PAWN);
    // When the checker's own square is among the targets, block holds it, so the piece moves below
    // cover both capturing the checker and stepping between.
    const uint64_t block = between_mask[ok][checker] & targets;

    if (block & square_bit(checker)) {
        const uint64_t capturers = S::pawn_sources_of(checker) & pawns;
        const Move victim = word_on(checker) & PAWN_CAPTURE_MASK;
        // A capturer is found by stepping back from the checker; holds confirms that the origin is
        // one of the pawns attacking it.
        for (const int step : {S::UP_RIGHT, S::UP_LEFT}) {
            const int from = checker - step;
            if (holds(capturers, from))
                out = add_pawn_move<Us>(out, victim ^ base_of(from, checker) ^ PAWN_CAPTURE, checker, all_promotions);
        }
    }
    const int ep = position.ep_square;
    // En passant is tried only when the checker is an enemy pawn; ep_square 0 means there is none.
    // Targets do not limit these words.
    if (ep && (pieces_of(S::ENEMY_PAWN) & square_bit(checker))) {
        const uint64_t capturers = S::pawn_sources_of(ep) & pawns;
        for (const int step : {S::UP_RIGHT, S::UP_LEFT}) {
            const int from = ep - step;
            if (holds(capturers, from)) *out++ = base_of(from, ep) ^ EN_PASSANT;
        }
    }
    const uint64_t empty_blocks = block & ~occ;
    const uint64_t single = S::up(pawns) & empty_blocks;
    FOR_EACH_SQUARE(to, single)
        out = add_pawn_move<Us>(out, history_key<Us>(to, PAWN_TYPE) ^ base_of(to - S::UP, to) ^ PAWN_PUSH, to,
                                all_promotions);
    // A double push needs its middle square empty. Example: a White pawn on 12 passes 20 to land
    // on 28, an empty block square, and its origin is 28 - 16 = 12. A double push never promotes,
    // so it bypasses add_pawn_move.
    const uint64_t doubled = S::up(S::up(pawns & S::RANK_2) & ~occ) & empty_blocks;
    FOR_EACH_SQUARE(to, doubled)
        *out++ = history_key<Us>(to, PAWN_TYPE) ^ base_of(to - 2 * S::UP, to) ^ PAWN_PUSH;

    out = add_piece_moves<Us>(out, pieces_of(S::KNIGHT), block, KNIGHT_FORM, false, nullptr);
    out = add_piece_moves<Us>(out, pieces_of(S::BISHOP), block, BISHOP_FORM, true, bishop_attacks);
    out = add_piece_moves<Us>(out, pieces_of(S::ROOK), block, ROOK_FORM, true, rook_attacks);
    out = add_piece_moves<Us>(out, pieces_of(S::QUEEN), block, QUEEN_FORM, true, queen_attacks);
    return out;
}

void mark_hash_move(Move* list, Move hash_move)
{
    // A promotion must also match the one-hot piece bits, so the queen and knight promotions on
    // the same squares are told apart.
    const Move mask = (hash_move & PROMOTION_BIT) ? SAME_PROMOTION : SAME_MOVE;
    // Stops at the zero terminator, so the list must already end in 0.
    for (Move* p = list; *p; ++p)
        if (((*p ^ hash_move) & mask) == 0) *p |= HASH_MARK;
}

template <int Us>
void gen_evasions(Move* list, uint64_t targets, Move hash_move, int all_promotions)
{
    const int ok = position.king_square[Us];
    Move* out = list;
    // Own pieces, enemy-attacked squares and squares outside targets are removed. King moves are
    // listed even in double check.
    const uint64_t king_targets = king_attacks[ok] & ~pieces_of(Us) & ~attacks_around_king<Us>() & targets;
    FOR_EACH_SQUARE(to, king_targets)
        *out++ = history_key<Us>(to, KING_FORM.type) ^ (word_on(to) & KING_FORM.victim_mask) ^ base_of(ok, to) ^
                 KING_FORM.constant;

    const uint64_t checkers = checkers_of_king<Us>();
    // Clearing the lowest bit leaves zero only for a single checker. In double check only king
    // moves can help, so blocks and captures are skipped.
    if (checkers && !(checkers & (checkers - 1)))
        out = add_blocks_and_captures<Us>(out, lowest_square(checkers), targets, all_promotions != 0);
    *out = 0;
    if (hash_move) mark_hash_move(list, hash_move);
}

}  // namespace

void gen_evasions_w(Move* list, uint64_t targets, Move hash_move, int all_promotions)
{
    gen_evasions<WHITE>(list, targets, hash_move, all_promotions);
}

void gen_evasions_b(Move* list, uint64_t targets, Move hash_move, int all_promotions)
{
    gen_evasions<BLACK>(list, targets, hash_move, all_promotions);
}
