// The full static evaluation and the evaluation cache.
//
// Terms are accumulated as packed (mg, eg) pairs in tenths of a centipawn. Each piece step is
// written once for the colour C in C's favour; White's result is added and Black's subtracted.
#include "eval/evaluate.h"

#include "eval/eval_tables.h"
#include "eval/pawn_eval.h"
#include "frontend/globals.h"
#include "position/attacks.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/ply_record.h"

// ---- evaluation cache ------------------------------------------------------------------------------

// The low half of a slot holds positional + EVAL_CACHE_BIAS. A biased value of 0 is never
// written, so an empty (zeroed) slot cannot match a key whose top bits happen to be 0.
constexpr int EVAL_CACHE_MIN = 1 - EVAL_CACHE_BIAS;
constexpr int EVAL_CACHE_MAX = 0xffff - EVAL_CACHE_BIAS;

void store_eval_cache(uint64_t key, int side, int positional) {
    if (eval_cache == nullptr || positional < EVAL_CACHE_MIN || positional > EVAL_CACHE_MAX) return;
    EvalCacheEntry e = static_cast<uint32_t>(key >> 48) << 16 | static_cast<uint32_t>(positional + EVAL_CACHE_BIAS);
    eval_cache_store(eval_cache_slot(key, side), e);
}

// ---- the evaluation ----------------------------------------------------------------------------------

namespace {

using Acc = uint32_t;  // packed accumulator; wraps modulo 2^32 like the halves it carries

constexpr Acc term(int mg, int eg) { return static_cast<Acc>(packed(mg, eg)); }
constexpr Acc times(Acc t, int n) { return t * static_cast<Acc>(n); }

constexpr Acc SIDE_TO_MOVE_BONUS = term(22, 44);
constexpr int BISHOP_KING_ATTACK = 17, ROOK_KING_ATTACK = 19, ROOK_OWN_KING_ZONE = 3, QUEEN_KING_ATTACK = 17;
constexpr Acc BISHOP_MOBILITY = term(16, 22), BISHOP_FORWARD_MOBILITY = term(25, 13);
constexpr Acc KNIGHT_OUTPOST = term(69, 46), KNIGHT_MOBILITY = term(22, 33);
constexpr Acc ROOKS_CONNECTED = term(24, 42), ROOK_MOBILITY = term(17, 23), ROOK_PAWN_MOBILITY = term(8, 9);
constexpr Acc ROOK_FILE_BLOCKED_MINOR_SPAN = term(163, 119), ROOK_FILE_BLOCKED_MINOR = term(113, 82);
constexpr Acc ROOK_OPEN_FILE = term(183, 136);
constexpr Acc ROOK_HALF_OPEN_SPAN = term(10, 70), ROOK_HALF_OPEN = term(47, 131);
constexpr Acc ROOK_KING_FILE = term(150, 0), ROOK_SEVENTH = term(77, 247);
constexpr Acc THREAT = term(180, 270);
constexpr Acc QUEEN_MOBILITY = term(27, 29), QUEEN_SEVENTH = term(0, 300);
constexpr Acc HANGING = term(120, 180);
constexpr Acc PAWN_PUSH = term(32, 144);
constexpr Acc TRAPPED_ROOK = term(-339, 0);
constexpr int RACE_STEP = 500;
constexpr Acc RACE_PAWN = term(20, 90);
// Rook endings: centipawns off a passer that the enemy rook attacks from behind, ranks 4..7.
constexpr int ROOK_BEHIND_PASSER[4] = {11, 26, 50, 80};

struct EvalState {
    uint64_t pawn_attacks[2];
    uint64_t mobility[2];
    uint64_t zone[2];           // king zones
    int counter[2];             // attack counter against the colour's king
    uint64_t map[2];            // attack maps as the evaluation builds them (without knights)
    uint64_t knight_map[2];     // knight attacks, kept apart
    uint64_t minor_rook_map[2]; // pawns, knights, bishops and rooks, before the queens
    uint64_t threat[2];         // enemy pieces this colour threatens
    uint64_t file_rooks[2];     // rooks whose file terms wait for the pawn entry
    const PawnHashEntry* pawns;
    Acc acc;
};

template <int C>
uint64_t pieces(int white_code) {
    return position.bitboards[white_code + C];
}

template <int C>
uint64_t relative_rank_mask(int r) {
    return 0xffull << (8 * (C == WHITE ? r : 7 - r));
}

template <int C>
void add(EvalState& st, Acc t) {
    st.acc += C == WHITE ? t : static_cast<Acc>(0) - t;
}

template <int C>
void evaluate_bishops(EvalState& st) {
    constexpr int E = C ^ 1;
    const uint64_t occupancy = position.occupied & ~pieces<C>(WHITE_QUEEN);
    Acc t = 0;
    for (uint64_t set = pieces<C>(WHITE_BISHOP); set;) {
        int s = pop_lowest(set);
        uint64_t att = bishop_attacks(s, occupancy);
        st.map[C] |= att;
        if (att & st.zone[E]) st.counter[E] += BISHOP_KING_ATTACK;
        uint64_t mobile = att & st.mobility[C];
        t += times(BISHOP_MOBILITY, count_squares(mobile)) +
             times(BISHOP_FORWARD_MOBILITY, count_squares(mobile & forward_ranks_mask[C][s]));
    }
    add<C>(st, t);
}

template <int C>
void evaluate_knights(EvalState& st) {
    constexpr int E = C ^ 1;
    const int enemy_king = position.king_square[E];
    Acc t = 0;
    for (uint64_t set = pieces<C>(WHITE_KNIGHT); set;) {
        int s = pop_lowest(set);
        uint64_t att = knight_attacks[s];
        st.knight_map[C] |= att;
        st.counter[E] += knight_king_proximity[enemy_king][s];
        t += times(KNIGHT_MOBILITY, count_squares(att & st.mobility[C]));
    }
    add<C>(st, t);
}

// Outposts: knights no enemy pawn can ever attack.
template <int C>
void evaluate_outposts(EvalState& st) {
    const uint64_t enemy_span = C == WHITE ? st.pawns->attack_span_b : st.pawns->attack_span_w;
    add<C>(st, times(KNIGHT_OUTPOST, count_squares(pieces<C>(WHITE_KNIGHT) & ~enemy_span)));
}

// Enemy pieces attacked by pawns, enemy rooks and queens attacked by minor pieces.
template <int C>
void find_threats(EvalState& st) {
    constexpr int E = C ^ 1;
    const uint64_t enemy_pieces = pieces<E>(WHITE_KNIGHT) | pieces<E>(WHITE_BISHOP) | pieces<E>(WHITE_ROOK) |
                                  pieces<E>(WHITE_QUEEN);
    st.threat[C] = (enemy_pieces & st.pawn_attacks[C]) |
                   ((pieces<E>(WHITE_ROOK) | pieces<E>(WHITE_QUEEN)) & (st.map[C] | st.knight_map[C]));
}

template <int C>
Acc rook_file_bonus(const EvalState& st, int s) {
    constexpr int E = C ^ 1;
    const uint64_t ahead = forward_file_mask[C][s];
    const uint64_t enemy_pawns = pieces<E>(WHITE_PAWN);
    const uint64_t enemy_minors = pieces<E>(WHITE_KNIGHT) | pieces<E>(WHITE_BISHOP);
    const uint64_t enemy_strong = C == WHITE ? st.pawns->strong_squares_b : st.pawns->strong_squares_w;
    const uint64_t own_span = C == WHITE ? st.pawns->attack_span_w : st.pawns->attack_span_b;
    const uint64_t enemy_span = C == WHITE ? st.pawns->attack_span_b : st.pawns->attack_span_w;
    Acc t = 0;
    if ((enemy_minors | enemy_pawns) & ahead & enemy_strong) {
        // an outpost blocks the file: no file bonus
    } else if (!(enemy_pawns & ahead)) {
        uint64_t guarded_minors = enemy_minors & ahead & st.pawn_attacks[E];
        if (guarded_minors) t += (guarded_minors & own_span) ? ROOK_FILE_BLOCKED_MINOR_SPAN : ROOK_FILE_BLOCKED_MINOR;
        else t += ROOK_OPEN_FILE;
    } else {
        t += (enemy_pawns & ahead & enemy_span) ? ROOK_HALF_OPEN_SPAN : ROOK_HALF_OPEN;
    }
    if (ahead & pieces<E>(WHITE_KING)) t += ROOK_KING_FILE;
    if (relative_rank_mask<C>(6) & square_bit(s) &&
        ((pieces<E>(WHITE_KING) | enemy_pawns) & (relative_rank_mask<C>(6) | relative_rank_mask<C>(7))))
        t += ROOK_SEVENTH;
    return t;
}

template <int C>
void evaluate_rooks(EvalState& st) {
    constexpr int E = C ^ 1;
    const uint64_t own_rooks = pieces<C>(WHITE_ROOK);
    const uint64_t occupancy = position.occupied & ~pieces<C>(WHITE_QUEEN);
    const uint64_t own_pawns = pieces<C>(WHITE_PAWN), enemy_pawns = pieces<E>(WHITE_PAWN);
    // Pawns that stay put: own pawns safe from enemy pawns, enemy pawns that are defended and safe.
    const uint64_t fixed_pawns = (own_pawns & ~st.pawn_attacks[E]) |
                                 (enemy_pawns & st.pawn_attacks[E] & ~st.pawn_attacks[C]);
    const uint64_t mobile_area = st.mobility[C] | pieces<E>(WHITE_QUEEN);
    const uint64_t safe_own_pawns = own_pawns & ~st.pawn_attacks[E];
    Acc t = 0;
    uint64_t rook_map = 0;
    for (uint64_t set = own_rooks; set;) {
        int s = pop_lowest(set);
        uint64_t att = rook_attacks(s, occupancy);
        rook_map |= att;
        if (att & st.zone[E]) st.counter[E] += ROOK_KING_ATTACK;
        if (att & st.zone[C]) st.counter[C] -= ROOK_OWN_KING_ZONE;
        t += times(ROOK_MOBILITY, count_squares(att & mobile_area)) +
             times(ROOK_PAWN_MOBILITY, count_squares(rook_attacks(s, fixed_pawns)));
    }
    // The file terms need the pawn entry; they wait for the rooks with no safe own pawn ahead.
    st.file_rooks[C] = own_rooks & ~rear_fill<C>(safe_own_pawns);
    st.map[C] |= rook_map;
    // Connected rooks: each rook that another own rook attacks. The rooks see the same board,
    // so one attacks another exactly when that one attacks it (and no rook attacks its own square).
    if (pieces<E>(WHITE_QUEEN)) t += times(ROOKS_CONNECTED, count_squares(own_rooks & rook_map));
    add<C>(st, t);
}

// The file terms of the rooks the rook step set aside.
template <int C>
void evaluate_rook_files(EvalState& st) {
    Acc t = 0;
    for (uint64_t set = st.file_rooks[C]; set;) t += rook_file_bonus<C>(st, pop_lowest(set));
    add<C>(st, t);
}

template <int C>
void evaluate_queens(EvalState& st) {
    constexpr int E = C ^ 1;
    const uint64_t rook_occupancy = position.occupied & ~pieces<C>(WHITE_ROOK);
    const uint64_t targets = ((position.bitboards[E] & ~pieces<E>(WHITE_PAWN)) | ~st.minor_rook_map[E]) &
                             ~(position.bitboards[C] | st.pawn_attacks[E]);
    const bool seventh_target = ((pieces<E>(WHITE_KING) | pieces<E>(WHITE_PAWN)) &
                                 (relative_rank_mask<C>(6) | relative_rank_mask<C>(7))) != 0;
    Acc t = seventh_target ? times(QUEEN_SEVENTH, count_squares(pieces<C>(WHITE_QUEEN) & relative_rank_mask<C>(6))) : 0;
    for (uint64_t set = pieces<C>(WHITE_QUEEN); set;) {
        int s = pop_lowest(set);
        uint64_t att = rook_attacks(s, rook_occupancy) | bishop_attacks(s, position.occupied);
        st.map[C] |= att;
        if (att & st.zone[E]) st.counter[E] += QUEEN_KING_ATTACK;
        t += times(QUEEN_MOBILITY, count_squares(att & targets));
    }
    add<C>(st, t);
}

template <int C>
uint64_t pawn_stops(uint64_t pawns) {
    return C == WHITE ? pawns << 8 : pawns >> 8;
}

template <int C>
void evaluate_passers(EvalState& st) {
    constexpr int E = C ^ 1;
    Acc t = 0;
    const uint64_t far_ranks = C == WHITE ? ~0ull << 24 : ~0ull >> 24;  // ranks 4-8 from C's side
    for (uint64_t set = st.pawns->passed_pawns & pieces<C>(WHITE_PAWN) & far_ranks; set;) {
        int s = pop_lowest(set);
        int rank = C == WHITE ? rank_of(s) : 7 - rank_of(s);
        const uint64_t ahead = forward_file_mask[C][s];
        const auto& terms = passer_terms;
        int ri = rank - 3;
        if (!(ahead & position.bitboards[C])) t += static_cast<Acc>(terms[PASSER_OWN_PATH_FREE][ri]);
        if (!(ahead & position.bitboards[E])) t += static_cast<Acc>(terms[PASSER_ENEMY_PATH_FREE][ri]);
        if (!(pawn_stops<C>(square_bit(s)) & position.occupied)) t += static_cast<Acc>(terms[PASSER_STOP_EMPTY][ri]);
        if (!(ahead & st.map[E] & ~st.map[C])) t += static_cast<Acc>(terms[PASSER_PATH_DEFENDED][ri]);
    }
    add<C>(st, t);
}

template <int C>
void evaluate_trapped_rook(EvalState& st) {
    constexpr int E = C ^ 1;
    uint64_t trapped = pieces<C>(WHITE_ROOK) & trapped_rook_mask[C][position.king_square[C]];
    if (!trapped) return;
    // The lowest such rook as seen from the colour's own side: for Black, the lowest square of
    // the rank-mirrored set (rooks on g8 and h8 give g8, as g1 and h1 give g1 for White).
    int s = C == WHITE ? lowest_square(trapped) : lowest_square(__builtin_bswap64(trapped)) ^ 56;
    uint64_t low_ranks = 0;
    for (int r = 0; r < 5; ++r) low_ranks |= relative_rank_mask<C>(r);
    if (forward_file_mask[C][s] & pieces<C>(WHITE_PAWN) & low_ranks) add<C>(st, TRAPPED_ROOK);
    (void)E;
}

// Pawn race in king-and-pawn endings: the furthest passer the enemy king cannot stop.
template <int C>
int race_progress(uint64_t passers, int side) {
    constexpr int E = C ^ 1;
    int best = 0;
    for (uint64_t set = passers; set;) {
        int s = pop_lowest(set);
        bool escorted = (race_support_mask[C][s] & pieces<C>(WHITE_KING)) != 0;
        bool unstoppable = !(forward_file_mask[C][s] & position.bitboards[C]) &&
                           (race_square_mask[C][side][s] & pieces<E>(WHITE_KING));
        if (!escorted && !unstoppable) continue;
        int progress = C == WHITE ? rank_of(s) - side : 6 - rank_of(s) + side;
        if (progress > best) best = progress;
    }
    return best;
}

// Rook endings: centipawns in the enemy's favour for each own passer on ranks 4-7 that an own rook
// blocks from in front while an enemy rook attacks it from behind, and no own pawn defends it.
template <int C>
int rook_behind_passers(uint64_t passers) {
    constexpr int E = C ^ 1;
    int penalty = 0;
    for (uint64_t set = passers & pieces<C>(WHITE_PAWN); set;) {
        int s = pop_lowest(set);
        int rank = C == WHITE ? rank_of(s) : 7 - rank_of(s);
        if (rank < 3) continue;
        if (!(forward_file_mask[C][s] & pieces<C>(WHITE_ROOK))) continue;
        if (!(forward_file_mask[E][s] & pieces<E>(WHITE_ROOK))) continue;
        if (pawn_defender_mask[C][s] & pieces<C>(WHITE_PAWN)) continue;
        if (!(rook_attacks(s, position.occupied) & pieces<E>(WHITE_ROOK))) continue;
        penalty += ROOK_BEHIND_PASSER[rank - 3];
    }
    return penalty;
}

}  // namespace

int clamp_counter(int c) { return c < 0 ? 0 : c >= KING_SAFETY_SIZE ? KING_SAFETY_SIZE - 1 : c; }

int evaluate(PlyRecord* ply) {
    // A board without one of its kings is no chess position; nothing below may index by its square.
    if (position.king_square[WHITE] >= 64 || position.king_square[BLACK] >= 64 || position.king_square[WHITE] < 0 ||
        position.king_square[BLACK] < 0) {
        ply->attacks_w = ply->attacks_b = 0;
        ply->estimated = 0;
        ply->positional = 0;
        return 0;
    }
    warm_pawn_lines();
    EvalState st{};
    st.acc = static_cast<Acc>(position.pst_score) + (ply->sign > 0 ? SIDE_TO_MOVE_BONUS : 0 - SIDE_TO_MOVE_BONUS);
    st.pawn_attacks[WHITE] = pawn_attack_set_w(position.bitboards[WHITE_PAWN]);
    st.pawn_attacks[BLACK] = pawn_attack_set_b(position.bitboards[BLACK_PAWN]);
    for (int c = 0; c < 2; ++c) {
        const int e = c ^ 1;
        st.mobility[c] = ~(position.bitboards[c] | st.pawn_attacks[e]) |
                         position.bitboards[WHITE_BISHOP + e] | position.bitboards[WHITE_KNIGHT + e];
        st.zone[c] = king_attacks[position.king_square[c]];
        st.counter[c] = 32;
        st.map[c] = st.pawn_attacks[c];
    }

    // The pawn entry, often a cache miss, is read only after the terms that do not need it.
    evaluate_bishops<WHITE>(st);
    evaluate_bishops<BLACK>(st);
    evaluate_knights<WHITE>(st);
    evaluate_knights<BLACK>(st);
    find_threats<WHITE>(st);
    find_threats<BLACK>(st);
    evaluate_rooks<WHITE>(st);
    evaluate_rooks<BLACK>(st);
    for (int c = 0; c < 2; ++c) st.minor_rook_map[c] = st.map[c] | st.knight_map[c];
    st.threat[WHITE] |= position.bitboards[BLACK_QUEEN] & st.map[WHITE];
    st.threat[BLACK] |= position.bitboards[WHITE_QUEEN] & st.map[BLACK];
    st.acc += times(THREAT, count_squares(st.threat[WHITE]) - count_squares(st.threat[BLACK]));
    evaluate_queens<WHITE>(st);
    evaluate_queens<BLACK>(st);

    st.map[WHITE] |= st.zone[WHITE];
    st.map[BLACK] |= st.zone[BLACK];
    // The maps handed to the search also carry the knights' attacks: move generation (king moves,
    // castling) and the validity test read them as the complete attack maps.
    ply->attacks_w = st.map[WHITE] | st.knight_map[WHITE];
    ply->attacks_b = st.map[BLACK] | st.knight_map[BLACK];

    const uint64_t hanging_b = position.bitboards[BLACK] & st.map[WHITE] & ~st.map[BLACK] & ~st.threat[WHITE];
    const uint64_t hanging_w = position.bitboards[WHITE] & st.map[BLACK] & ~st.map[WHITE] & ~st.threat[BLACK];
    st.acc += times(HANGING, count_squares(hanging_b) - count_squares(hanging_w));

    const int pushes_w = count_squares(pawn_stops<WHITE>(position.bitboards[WHITE_PAWN]) & ~position.occupied);
    const int pushes_b = count_squares(pawn_stops<BLACK>(position.bitboards[BLACK_PAWN]) & ~position.occupied);
    st.acc += times(PAWN_PUSH, pushes_w - pushes_b);
    evaluate_trapped_rook<WHITE>(st);
    evaluate_trapped_rook<BLACK>(st);

    st.pawns = evaluate_pawns();
    st.acc += static_cast<Acc>(st.pawns->pawn_score);
    evaluate_outposts<WHITE>(st);
    evaluate_outposts<BLACK>(st);
    evaluate_rook_files<WHITE>(st);
    evaluate_rook_files<BLACK>(st);

    if (position.bitboards[WHITE_QUEEN] | position.bitboards[BLACK_QUEEN]) {
        st.acc += static_cast<Acc>(king_safety_table[clamp_counter(st.counter[BLACK])]) -
                  static_cast<Acc>(king_safety_table[clamp_counter(st.counter[WHITE])]) +
                  static_cast<Acc>(st.pawns->shelter_b) - static_cast<Acc>(st.pawns->shelter_w);
    }

    evaluate_passers<WHITE>(st);
    evaluate_passers<BLACK>(st);

    const MaterialKey mk = position.material_key;
    const uint32_t signature = material_key_signature(mk);
    if (signature == 0) {
        const int w = race_progress<WHITE>(st.pawns->passed_pawns & position.bitboards[WHITE_PAWN], ply->side);
        const int b = race_progress<BLACK>(st.pawns->passed_pawns & position.bitboards[BLACK_PAWN], ply->side);
        st.acc += term(0, RACE_STEP * (w - b)) +
                  times(RACE_PAWN, count_squares(position.bitboards[WHITE_PAWN]) -
                                       count_squares(position.bitboards[BLACK_PAWN]));
    }

    const int material = material_correction(mk) + position.material_bias +
                         1024 * material_key_balance(mk) - 131072;
    const int blended = blend_by_phase(packed_mg(st.acc), packed_eg(st.acc), material_key_phase(mk));
    int score = (material + blended) / 10;
    score = score * endgame_scale[signature] / 128;
    constexpr uint32_t ONE_ROOK_EACH = (1u << SIG_WR_SHIFT) | (1u << SIG_BR_SHIFT);
    if (signature == ONE_ROOK_EACH) {
        score -= rook_behind_passers<WHITE>(st.pawns->passed_pawns);
        score += rook_behind_passers<BLACK>(st.pawns->passed_pawns);
        score = score * rook_endgame_scaling / 100;
    }
    if (score > EVAL_LIMIT) score = EVAL_LIMIT;
    if (score < -EVAL_LIMIT) score = -EVAL_LIMIT;

    const int positional = score - material / 10;
    ply->estimated = 0;
    ply->positional = positional;
    store_eval_cache(position.key, ply->side, positional);
    return score;
}
