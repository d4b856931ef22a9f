// First phase (captures, checks, castling, en passant, queen and checking knight promotions,
// quiet moves left in the ply record) and the captures-and-checks generator of the quiescence
// searches. Both share the pin and discovered-check analysis and the move word forms; the
// second takes the caller's capture targets and destination set instead of a hash move,
// keys nothing by history and drops the checks that lose the moving piece.
#include "position/gen_common.h"
#include "position/gen_moves.h"

namespace {

constexpr Move SAME_MOVE = 0xfc3f;
constexpr Move SAME_PROMOTION = 0x1e0000000fc3full;
constexpr Move CHECK_BIT = 0x200;

// Word forms of a piece move: the safe form serves discovered checks and checks whose
// exchange test passed; the lost forms mark checks that lose the piece.
struct TacticalForm {
    Move safe_mask, safe_constant;  // (H << 32 | base) ^ (V & safe_mask) ^ safe_constant
    Move lost_quiet_constant;       // (H << 32 | base) ^ lost_quiet_constant
    Move capture_mask, capture_constant;  // (V & capture_mask) ^ base ^ capture_constant (+ check bit)
    int type;
    int stake;                      // exchange-test value of the piece
};
constexpr TacticalForm QUEEN_FORM{0x39520000381e0000ull, 0x530340, 0x520340, 0x29520000381c0000ull,
                                  0x800000500140ull, 5, 0x180000};
constexpr TacticalForm BISHOP_FORM{0x3b72000038060000ull, 0x1070280, 0x1060280, 0x2b72000038040000ull,
                                   0x1000001040080ull, 2, 0x80000};
constexpr TacticalForm ROOK_FORM{0x3b520000380e0000ull, 0x8b0380, 0x8a0380, 0x2b520000380c0000ull,
                                 0xc00000880180ull, 6, 0xc0000};
constexpr TacticalForm KNIGHT_FORM{0x3b72000038060000ull, 0x2070240, 0x2060240, 0x2b72000038040000ull,
                                   0x1400002040040ull, 1, 0x80000};
constexpr int KING_TYPE = 4, PAWN_TYPE = 3;
constexpr Move KING_DISCOVERED_MASK = 0x3952000038020000ull, KING_DISCOVERED = 0x230300;
constexpr Move KING_CAPTURE_MASK = 0x2952000038000000ull, KING_CAPTURE = 0x400000210100ull;
constexpr Move CASTLING = 0x230100, CASTLING_KEY = 65536;
constexpr Move EN_PASSANT = 0x41980001c0100c0ull;
constexpr Move PAWN_CAPTURE_MASK = 0x2b7a000038010000ull, PAWN_CAPTURE = 0x18000040100c0ull;
constexpr Move QUEEN_PUSH_PROMOTION = 0x51400040200c0ull;
constexpr Move UNATTACKED_PROMOTION = 0x1000000000010000ull;
constexpr Move DISCOVERED_PROMOTION = 0x10200;
constexpr Move KNIGHT_PUSH_PROMOTION = 0x48400040202c0ull;
constexpr Move PROMOTION_CAPTURE_MASK = 0x2b7a000038000000ull;
constexpr Move QUEEN_CAPTURE_PROMOTION = 0x10051400040100c0ull;
constexpr Move KNIGHT_CAPTURE_PROMOTION = 0x48400040102c0ull;
constexpr Move SAFE_CHECKING_PUSH = 0x40302c0, LOST_CHECKING_PUSH = 0x40202c0;
constexpr int PAWN_STAKE = 0x20000;

inline Move base_of(int from, int to) { return static_cast<Move>(to + 1024 * from); }

// One generator run. `capture_targets` and `destinations` are all enemy pieces and all
// squares without own pieces in the first phase.
struct TacticalRun {
    GenAnalysis a;
    Move* out;
    PlyRecord* ply;
    Move hash_move;
    const uint16_t* history;  // the first phase's history half
    uint64_t capture_targets;
    uint64_t destinations;
    uint64_t enemy_attacks;   // the record's enemy map, where the caller filled it
    bool mapped;
    uint64_t movable;
};

// The squares of the set that the enemy attacks: from the record's map where the caller filled
// it, else each tested on the board (the same answer as the exact map).
template <int Us>
inline uint64_t enemy_attacked(const TacticalRun& r, uint64_t squares)
{
    if (r.mapped) return squares & r.enemy_attacks;
    uint64_t attacked = 0;
    FOR_EACH_SQUARE(s, squares)
        if (attacks_square<Us ^ 1>(s, r.a.occupied)) attacked |= square_bit(s);
    return attacked;
}

// Only the first phase keys its moves by history.
template <bool FIRST>
inline Move history_key(const TacticalRun& r, int to, int type, bool check)
{
    if constexpr (!FIRST) return 0;
    return static_cast<Move>(r.history[to + 64 * type + (check ? 512 : 0)]) << 32;
}

inline bool is_hash_move(const TacticalRun& r, Move word, Move same)
{
    return r.hash_move && ((word ^ r.hash_move) & same) == 0;
}

// Destinations of the piece on `from` after the hash filter of the first phase.
inline uint64_t without_hash_destination(const TacticalRun& r, int from, uint64_t targets)
{
    if (r.hash_move && move_from(r.hash_move) == from) targets &= ~square_bit(move_to(r.hash_move));
    return targets;
}

// Moves onto squares from which the piece checks: safe checks, captures that check whatever the
// exchange, and in the first phase the quiet checks that lose the piece.
template <int Us, bool FIRST>
[[gnu::always_inline]] inline void add_checks(TacticalRun& r, int from, uint64_t check_targets, const TacticalForm& f)
{
    using S = GenSide<Us>;
    const uint64_t capture_targets = r.capture_targets, recapture_mask = r.a.recapture_mask;
    const uint64_t occupancy = r.a.occupied & ~square_bit(from);
    Move* out = r.out;
    FOR_EACH_SQUARE(to, check_targets) {
        const Move base = base_of(from, to);
        const Move victim = word_on(to);
        if (S::see_gate(to, occupancy, recapture_mask, f.stake))
            *out++ = (history_key<FIRST>(r, to, f.type, true) | base) ^ (victim & f.safe_mask) ^ f.safe_constant;
        else if (victim && (capture_targets & square_bit(to)))
            *out++ = (victim & f.capture_mask) ^ base ^ f.capture_constant ^ CHECK_BIT;
        else if (FIRST && !victim)
            *out++ = (history_key<FIRST>(r, to, f.type, true) | base) ^ f.lost_quiet_constant;
    }
    r.out = out;
}

template <int Us, bool FIRST>
inline void add_checks_and_captures(TacticalRun& r, int from, uint64_t targets, uint64_t check_squares,
                                    const TacticalForm& f)
{
    if (targets & check_squares) add_checks<Us, FIRST>(r, from, targets & check_squares, f);
    Move* out = r.out;
    FOR_EACH_SQUARE(to, targets & ~check_squares & r.capture_targets)
        *out++ = (word_on(to) & f.capture_mask) ^ base_of(from, to) ^ f.capture_constant;
    r.out = out;
    if constexpr (FIRST) r.ply->quiet_targets[from] = targets & ~r.a.occupied & ~check_squares;
}

template <int Us, bool FIRST>
void add_discovered_checks(TacticalRun& r, int from, uint64_t targets, const TacticalForm& f)
{
    Move* out = r.out;
    FOR_EACH_SQUARE(to, targets)
        *out++ = (history_key<FIRST>(r, to, f.type, true) | base_of(from, to)) ^ (word_on(to) & f.safe_mask) ^
                 f.safe_constant;
    r.out = out;
}

template <int Us, bool FIRST>
uint64_t piece_targets(const TacticalRun& r, int from, uint64_t reach)
{
    uint64_t targets = reach & ~r.a.own & r.destinations;
    if constexpr (FIRST) targets = without_hash_destination(r, from, targets);
    return targets;
}

template <int Us, bool FIRST>
void add_queen_moves(TacticalRun& r)
{
    using S = GenSide<Us>;
    FOR_EACH_SQUARE(from, pieces_of(S::QUEEN)) {
        const uint64_t reach = queen_attacks(from, r.a.occupied) & pin_line_of<Us>(r.a, from, S::QUEEN);
        add_checks_and_captures<Us, FIRST>(r, from, piece_targets<Us, FIRST>(r, from, reach),
                                           r.a.bishop_checks | r.a.rook_checks, QUEEN_FORM);
    }
}

// Bishops, rooks and knights of the movable set: a piece on a discoverer square checks with
// every move and leaves nothing for the quiet phase.
template <int Us, bool FIRST, int CODE>
void add_minor_or_rook_moves(TacticalRun& r, uint64_t check_squares, const TacticalForm& f)
{
    FOR_EACH_SQUARE(from, pieces_of(CODE) & r.movable) {
        uint64_t reach;
        if constexpr (CODE == GenSide<Us>::KNIGHT)
            reach = knight_attacks[from];
        else if constexpr (CODE == GenSide<Us>::BISHOP)
            reach = bishop_attacks(from, r.a.occupied) & pin_line_of<Us>(r.a, from, CODE);
        else
            reach = rook_attacks(from, r.a.occupied) & pin_line_of<Us>(r.a, from, CODE);
        const uint64_t targets = piece_targets<Us, FIRST>(r, from, reach);
        if (!(r.a.recapture_mask & square_bit(from))) {
            add_discovered_checks<Us, FIRST>(r, from, targets, f);
            r.movable &= ~square_bit(from);
        } else {
            add_checks_and_captures<Us, FIRST>(r, from, targets, check_squares, f);
        }
    }
}

template <int Us, bool FIRST>
inline void add_king_moves(TacticalRun& r)
{
    const int from = r.a.own_king;
    const bool discoverer = !(r.a.recapture_mask & square_bit(from));
    uint64_t targets = piece_targets<Us, FIRST>(r, from, king_attacks[from]);
    // Only the first phase reads the other squares: the captures, or every move of a king that
    // uncovers a check, are all the others list.
    const uint64_t listed = discoverer ? targets : targets & r.capture_targets;
    if (!FIRST && !listed) return;
    targets &= ~enemy_attacked<Us>(r, FIRST ? targets : listed);
    Move* out = r.out;
    if (discoverer) {
        const uint64_t off_line = targets & ~ray_beyond[r.a.enemy_king][from];
        FOR_EACH_SQUARE(to, off_line)
            *out++ = (history_key<FIRST>(r, to, KING_TYPE, true) | base_of(from, to)) ^
                     (word_on(to) & KING_DISCOVERED_MASK) ^ KING_DISCOVERED;
        targets &= ~off_line;
    }
    FOR_EACH_SQUARE(to, targets & r.capture_targets)
        *out++ = (word_on(to) & KING_CAPTURE_MASK) ^ base_of(from, to) ^ KING_CAPTURE;
    r.out = out;
    if constexpr (FIRST) r.ply->quiet_targets[from] = targets & ~r.a.occupied;
}

// Castling needs no test of the own king: this phase runs only when it is not in check.
template <int Us>
void add_castling(TacticalRun& r)
{
    constexpr int flip = Us == WHITE ? 0 : 56;  // e1 -> e8 and so on
    constexpr int king_side = Us == WHITE ? 1 : 4, queen_side = Us == WHITE ? 2 : 8;
    const int rights = position.castling;
    const uint64_t occ = r.a.occupied;
    const int e1 = 4 ^ flip;
    const uint64_t without_king = occ & ~square_bit(e1);
    auto add = [&](int to, int rook_square) {
        const Move check = (rook_attacks(rook_square, without_king) & square_bit(r.a.enemy_king)) ? CHECK_BIT : 0;
        const Move word = (((history_key<true>(r, to, KING_TYPE, false) >> 32) + CASTLING_KEY) << 32 | base_of(e1, to)) ^
                          CASTLING ^ check;
        if (!is_hash_move(r, word, SAME_MOVE)) *r.out++ = word;
    };
    const uint64_t f1g1 = square_bit(5 ^ flip) | square_bit(6 ^ flip);
    if ((rights & king_side) && !(occ & f1g1) && !(r.enemy_attacks & f1g1)) add(6 ^ flip, 5 ^ flip);
    const uint64_t b1c1d1 = square_bit(1 ^ flip) | square_bit(2 ^ flip) | square_bit(3 ^ flip);
    const uint64_t c1d1 = square_bit(2 ^ flip) | square_bit(3 ^ flip);
    if ((rights & queen_side) && !(occ & b1c1d1) && !(r.enemy_attacks & c1d1)) add(2 ^ flip, 3 ^ flip);
}

// En passant: legal only when neither the captured nor the capturing pawn leaving its rank
// or diagonal opens a line onto the own king.
template <int Us, bool FIRST>
void add_en_passant(TacticalRun& r)
{
    using S = GenSide<Us>;
    const int ep = position.ep_square;
    if (!ep) return;
    const uint64_t pawns = pieces_of(S::PAWN);
    const uint64_t enemy_diagonal = pieces_of(S::ENEMY_BISHOP) | pieces_of(S::ENEMY_QUEEN);
    const uint64_t enemy_line = pieces_of(S::ENEMY_ROOK) | pieces_of(S::ENEMY_QUEEN);
    const uint64_t own_diagonal = pieces_of(S::BISHOP) | pieces_of(S::QUEEN);
    const uint64_t own_line = pieces_of(S::ROOK) | pieces_of(S::QUEEN);
    auto try_capture = [&](int from, uint64_t flip) {
        const uint64_t after = r.a.occupied ^ flip;
        if ((bishop_attacks(r.a.own_king, after) & enemy_diagonal) || (rook_attacks(r.a.own_king, after) & enemy_line))
            return;
        const int ek = r.a.enemy_king;
        const bool check = (S::pawn_attacks_from(ep) & square_bit(ek)) || (bishop_attacks(ek, after) & own_diagonal) ||
                           (rook_attacks(ek, after) & own_line);
        const Move word = base_of(from, ep) ^ EN_PASSANT ^ (check ? CHECK_BIT : 0);
        if (!FIRST || !is_hash_move(r, word, SAME_MOVE)) *r.out++ = word;
    };
    const int file = ep & 7;
    if (file != 7 && (pawns & square_bit(ep - S::UP_LEFT))) try_capture(ep - S::UP_LEFT, ep_flip_higher[ep]);
    if (file != 0 && (pawns & square_bit(ep - S::UP_RIGHT))) try_capture(ep - S::UP_RIGHT, ep_flip_lower[ep]);
}

// Destinations of pawn captures in one direction: a pinned pawn keeps only the capture of its
// pinner along the pin diagonal (the far rays leave out the king's neighbours).
template <int Us>
uint64_t pawn_capture_destinations(const TacticalRun& r, uint64_t pawns, bool left)
{
    using S = GenSide<Us>;
    const uint64_t free_pawns = pawns & ~r.a.pinned, pinned_pawns = pawns & r.a.pinned;
    if (left) return (S::up_left(free_pawns) | (S::up_left(pinned_pawns) & bishop_far_rays[r.a.own_king])) & r.a.enemy;
    return (S::up_right(free_pawns) | (S::up_right(pinned_pawns) & bishop_far_rays[r.a.own_king])) & r.a.enemy;
}

// Pawn captures in one direction. Destinations of captures that check: onto a checking square,
// or by a discoverer.
template <int Us, bool FIRST, bool LEFT>
void add_pawn_captures_towards(TacticalRun& r, uint64_t pawns, uint64_t check_squares, uint64_t discoverers)
{
    using S = GenSide<Us>;
    constexpr int step = LEFT ? S::UP_LEFT : S::UP_RIGHT;
    const uint64_t checking = check_squares | (LEFT ? S::up_left(discoverers) : S::up_right(discoverers));
    Move* out = r.out;
    FOR_EACH_SQUARE(to, pawn_capture_destinations<Us>(r, pawns, LEFT) & (r.capture_targets | checking)) {
        const Move word = (word_on(to) & PAWN_CAPTURE_MASK) ^ base_of(to - step, to) ^ PAWN_CAPTURE ^
                          ((checking & square_bit(to)) ? CHECK_BIT : 0);
        if (!FIRST || !is_hash_move(r, word, SAME_MOVE)) *out++ = word;
    }
    r.out = out;
}

template <int Us, bool FIRST>
void add_pawn_captures(TacticalRun& r)
{
    using S = GenSide<Us>;
    const uint64_t pawns = pieces_of(S::PAWN) & S::RANKS_2_TO_6;
    const uint64_t check_squares = S::pawn_sources_of(r.a.enemy_king);
    const uint64_t discoverers = pawns & ~r.a.recapture_mask;
    add_pawn_captures_towards<Us, FIRST, true>(r, pawns, check_squares, discoverers);
    add_pawn_captures_towards<Us, FIRST, false>(r, pawns, check_squares, discoverers);
}

template <int Us, bool FIRST>
void add_promotion(TacticalRun& r, Move word)
{
    if (!FIRST || !is_hash_move(r, word, SAME_PROMOTION)) *r.out++ = word;
}

// Queen promotions, and knight promotions that give check; the others are left to the
// underpromotion generator.
template <int Us, bool FIRST>
void add_promotions(TacticalRun& r)
{
    using S = GenSide<Us>;
    const uint64_t pawns = pieces_of(S::PAWN) & S::RANK_7;
    if (!pawns) return;
    const int ek = r.a.enemy_king;
    const uint64_t king = square_bit(ek);
    auto queen_checks = [&](int from, int to) {
        return !(r.a.recapture_mask & square_bit(from)) ||
               (queen_attacks(to, r.a.occupied & ~square_bit(from)) & king);
    };
    FOR_EACH_SQUARE(to, S::up(pawns & ~r.a.pinned) & ~r.a.occupied) {
        const int from = to - S::UP;
        Move queen = base_of(from, to) ^ QUEEN_PUSH_PROMOTION;
        if (!enemy_attacked<Us>(r, square_bit(to))) queen ^= UNATTACKED_PROMOTION;
        if (!(r.a.recapture_mask & square_bit(from)))
            queen |= DISCOVERED_PROMOTION;
        else if (queen_checks(from, to))
            queen |= CHECK_BIT;
        add_promotion<Us, FIRST>(r, queen);
        if (knight_attacks[to] & king) add_promotion<Us, FIRST>(r, base_of(from, to) ^ KNIGHT_PUSH_PROMOTION);
    }
    for (const bool left : {true, false}) {
        const int step = left ? S::UP_LEFT : S::UP_RIGHT;
        FOR_EACH_SQUARE(to, pawn_capture_destinations<Us>(r, pawns, left)) {
            const int from = to - step;
            const Move victim = word_on(to) & PROMOTION_CAPTURE_MASK;
            const Move base = base_of(from, to);
            add_promotion<Us, FIRST>(r, victim ^ base ^ QUEEN_CAPTURE_PROMOTION ^ (queen_checks(from, to) ? CHECK_BIT : 0));
            if (knight_attacks[to] & king) add_promotion<Us, FIRST>(r, victim ^ base ^ KNIGHT_CAPTURE_PROMOTION);
        }
    }
}

// Pawn pushes that uncover a check, then pushes onto squares from which the pawn checks; the
// first phase keeps the other pushes for the quiet generators.
template <int Us, bool FIRST>
void add_pawn_pushes(TacticalRun& r)
{
    using S = GenSide<Us>;
    const uint64_t occ = r.a.occupied;
    const uint64_t empty_destinations = r.destinations & ~occ;
    if (!FIRST && !empty_destinations) return;
    uint64_t hash_destination = 0;
    if (FIRST && r.hash_move && (pieces_of(S::PAWN) & square_bit(move_from(r.hash_move))))
        hash_destination = square_bit(move_to(r.hash_move));
    const uint64_t allowed = empty_destinations & ~hash_destination;
    const uint64_t pawns = pieces_of(S::PAWN) & r.movable & S::RANKS_2_TO_6;
    const uint64_t discoverers =
        pawns & ~r.a.recapture_mask & ~file_masks[r.a.enemy_king & 7];
    FOR_EACH_SQUARE(from, discoverers) {
        const int to = from + S::UP;
        if (occ & square_bit(to)) continue;
        if (allowed & square_bit(to))
            *r.out++ = (history_key<FIRST>(r, to, PAWN_TYPE, true) | base_of(from, to)) ^ SAFE_CHECKING_PUSH;
        const int to2 = to + S::UP;
        if ((S::RANK_2 & square_bit(from)) && (allowed & square_bit(to2)))
            *r.out++ = (history_key<FIRST>(r, to2, PAWN_TYPE, true) | base_of(from, to2)) ^ SAFE_CHECKING_PUSH;
    }
    if constexpr (FIRST) r.movable &= ~discoverers;

    const uint64_t others = pawns & ~discoverers;
    const uint64_t single = S::up(others) & empty_destinations;
    const uint64_t doubled = S::up(single & S::RANK_3) & empty_destinations;
    const uint64_t pushes = (single | doubled) & ~hash_destination;
    const uint64_t checking = pushes & S::pawn_sources_of(r.a.enemy_king);
    const uint64_t own_pawns = pieces_of(S::PAWN), enemy_pawns = pieces_of(S::ENEMY_PAWN);
    FOR_EACH_SQUARE(to, checking) {
        const int from = (single & square_bit(to)) ? to - S::UP : to - 2 * S::UP;
        const bool hangs_to_pawn = !(S::pawn_sources_of(to) & own_pawns) && (S::pawn_attacks_from(to) & enemy_pawns);
        const bool safe =
            !hangs_to_pawn && S::see_gate(to, occ & ~square_bit(from), r.a.recapture_mask, PAWN_STAKE);
        if (safe)
            *r.out++ = (history_key<FIRST>(r, to, PAWN_TYPE, true) | base_of(from, to)) ^ SAFE_CHECKING_PUSH;
        else if (FIRST)
            *r.out++ = (history_key<FIRST>(r, to, PAWN_TYPE, true) | base_of(from, to)) ^ LOST_CHECKING_PUSH;
    }
    if constexpr (FIRST) r.ply->pawn_push_targets = pushes & ~checking;
}

template <int Us, bool FIRST>
uint64_t generate_tactical(Move* list, PlyRecord* ply, Move hash_move, const uint16_t* history,
                           uint64_t capture_targets, uint64_t destinations, bool mapped = true)
{
    using S = GenSide<Us>;
    TacticalRun r;
    analyse_for_generation<Us>(r.a);
    r.out = list;
    r.ply = ply;
    r.hash_move = hash_move;
    r.history = history;
    r.capture_targets = capture_targets & r.a.enemy;
    r.destinations = destinations & ~r.a.own;
    r.mapped = mapped;
    r.enemy_attacks = mapped ? S::enemy_attack_map(ply) : 0;
    r.movable = r.a.movable;

    add_queen_moves<Us, FIRST>(r);
    add_minor_or_rook_moves<Us, FIRST, S::BISHOP>(r, r.a.bishop_checks, BISHOP_FORM);
    add_minor_or_rook_moves<Us, FIRST, S::ROOK>(r, r.a.rook_checks, ROOK_FORM);
    add_minor_or_rook_moves<Us, FIRST, S::KNIGHT>(r, knight_attacks[r.a.enemy_king], KNIGHT_FORM);
    add_king_moves<Us, FIRST>(r);
    if constexpr (FIRST) add_castling<Us>(r);
    add_en_passant<Us, FIRST>(r);
    add_pawn_captures<Us, FIRST>(r);
    add_promotions<Us, FIRST>(r);
    add_pawn_pushes<Us, FIRST>(r);

    if constexpr (FIRST) ply->movable_pieces = r.movable;
    ply->recapture_mask = r.a.recapture_mask;
    ply->qs_margin = 0;
    *r.out = 0;
    return r.a.recapture_mask;
}

}  // namespace

uint64_t gen_first_phase_w(Move* list, PlyRecord* ply, Move hash_move, int history_half)
{
    return generate_tactical<WHITE, true>(list, ply, hash_move, history_table<WHITE>()[history_half & 1], ~0ull, ~0ull);
}

uint64_t gen_first_phase_b(Move* list, PlyRecord* ply, Move hash_move, int history_half)
{
    return generate_tactical<BLACK, true>(list, ply, hash_move, history_table<BLACK>()[history_half & 1], ~0ull, ~0ull);
}

uint64_t gen_captures_checks_w(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations)
{
    return generate_tactical<WHITE, false>(list, ply, 0, nullptr, capture_targets, destinations);
}

uint64_t gen_captures_checks_b(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations)
{
    return generate_tactical<BLACK, false>(list, ply, 0, nullptr, capture_targets, destinations);
}

uint64_t gen_captures_checks_unmapped_w(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations)
{
    return generate_tactical<WHITE, false>(list, ply, 0, nullptr, capture_targets, destinations, false);
}

uint64_t gen_captures_checks_unmapped_b(Move* list, uint64_t capture_targets, PlyRecord* ply, uint64_t destinations)
{
    return generate_tactical<BLACK, false>(list, ply, 0, nullptr, capture_targets, destinations, false);
}
