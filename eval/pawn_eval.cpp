// Pawn structure, king shelter and the pawn hash.
//
// Every term is written once for the colour C, with ranks counted from C's own side; White's
// terms are added and Black's subtracted.
#include "eval/pawn_eval.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "position/attacks.h"
#include "position/position.h"
#include "platform/platform.h"

PawnHashEntry* pawn_hash = nullptr;

namespace {

// ---- tables ------------------------------------------------------------------------------------

constexpr int G_DISTANCE[8] = {0, 12, 23, 33, 42, 50, 57, 63};
constexpr int H_DISTANCE[8] = {0, 6, 12, 17, 21, 25, 25, 25};

constexpr std::array<std::array<uint8_t, 64>, 64> build_king_pawn_distance() {
    std::array<std::array<uint8_t, 64>, 64> t{};
    for (int p = 0; p < 64; ++p) {
        for (int k = 0; k < 64; ++k) {
            int dx = (k & 7) - (p & 7);
            if (dx < 0) dx = -dx;
            int dy = (k >> 3) - (p >> 3);  // positive when the king stands in front of the pawn
            int by_rank = dy < 0 ? G_DISTANCE[-dy] : H_DISTANCE[dy];
            t[p][k] = static_cast<uint8_t>(G_DISTANCE[dx] > by_rank ? G_DISTANCE[dx] : by_rank);
        }
    }
    return t;
}

// Middlegame values per file of the three shelter files, by the nearest pawn's rank group.
constexpr int SHELTER_BY_FILE[3][3] = {{-300, -270, -100}, {-550, -440, -200}, {-300, -220, -100}};
constexpr int STORM_BY_FILE[3][3] = {{350, 100, 40}, {540, 150, 70}, {500, 150, 70}};

// Rank group of the nearest pawn on file f of a 9-bit pattern, or -1 when the file has none.
constexpr int nearest_group(int pattern, int f) {
    for (int g = 0; g < 3; ++g)
        if (pattern & (1 << (3 * g + f))) return g;
    return -1;
}

constexpr std::array<PackedScore, 512> build_pattern_table(const int (&by_file)[3][3], int base) {
    std::array<PackedScore, 512> t{};
    for (int pattern = 0; pattern < 512; ++pattern) {
        int mg = base;
        for (int f = 0; f < 3; ++f) {
            int g = nearest_group(pattern, f);
            if (g >= 0) mg += by_file[f][g];
        }
        t[pattern] = packed(mg, 0);
    }
    return t;
}

constexpr std::array<PackedScore, 512> build_shelter_table() {
    std::array<PackedScore, 512> t = build_pattern_table(SHELTER_BY_FILE, 1150);
    for (int pattern = 0; pattern < 512; ++pattern)
        if ((pattern & 7) == 7) t[pattern] = packed(130, 210);  // an intact second rank
    return t;
}

// By rank counted from the pawn's side, ranks 2..7 at indexes 0..5.
struct Term {
    int mg, eg;
};
constexpr Term PASSED[6] = {{18, 18}, {18, 18}, {72, 99}, {180, 234}, {342, 450}, {549, 720}};
constexpr Term PASSED_ONE_SIDE[6] = {{0, 4}, {0, 4}, {10, 20}, {20, 50}, {50, 100}, {80, 160}};
constexpr Term PASSED_DEFENDED[6] = {{0, 0}, {0, 0}, {10, 30}, {40, 80}, {70, 150}, {120, 250}};
constexpr Term CONNECTED_PASSED[6] = {{0, 10}, {0, 10}, {20, 40}, {50, 100}, {100, 200}, {200, 400}};
constexpr Term OPEN_OUTNUMBERED[6] = {{0, 0}, {0, 0}, {30, 30}, {90, 110}, {180, 220}, {0, 0}};
// Endgame weights of the king distances to a passer's stop square, ranks 4..7.
constexpr int OWN_KING_WEIGHT[4] = {25, 70, 150, 250};
constexpr int ENEMY_KING_WEIGHT[4] = {50, 140, 300, 500};
constexpr Term ISOLATED_OPEN[4] = {{114, 152}, {146, 195}, {162, 216}, {178, 237}};

constexpr Term DOUBLED = {20, 50};
constexpr Term DOUBLED_ISOLATED_OPEN = {82, 110};
constexpr Term DOUBLED_ISOLATED_CLOSED = {24, 32};
constexpr Term ISOLATED_CLOSED = {42, 56};
constexpr Term UNSUPPORTED_OPEN = {90, 120};
constexpr Term BACKWARD = {39, 52};
constexpr Term KING_SIDES = {30, 10};
constexpr Term LOOSE_PAWN_AT_KING = {0, 60};
constexpr int KING_DISTANCE_BETWEEN_ATTACKED = 24;
constexpr int CLOSEST_PAWN_WEIGHT = 5;

Term& operator+=(Term& a, Term b) {
    a.mg += b.mg;
    a.eg += b.eg;
    return a;
}
Term& operator-=(Term& a, Term b) {
    a.mg -= b.mg;
    a.eg -= b.eg;
    return a;
}
Term times(Term a, int k) { return {a.mg * k, a.eg * k}; }
constexpr Term half(Term a) { return {a.mg / 2, a.eg / 2}; }

// The structure terms are summed packed, one addition for both halves: packed values add half by
// half (modulo 2^32), so the packed sum is exactly the packed pair of the two sums.
using Packed = uint32_t;
constexpr Packed pack(Term t) { return static_cast<Packed>(packed(t.mg, t.eg)); }
template <size_t N>
constexpr std::array<Packed, N> pack_all(const Term (&terms)[N], bool halved = false) {
    std::array<Packed, N> t{};
    for (size_t i = 0; i < N; ++i) t[i] = pack(halved ? half(terms[i]) : terms[i]);
    return t;
}

constexpr int folded_file(int f) { return f < 4 ? f : 7 - f; }

constexpr Term defended_value(int rank, int file) {
    int mg = 2 * (rank - 1) + folded_file(file);
    return {mg, (3 * mg + 1) / 2};
}
constexpr Term side_by_side_value(int rank, int file) {
    int mg = 2 * rank + folded_file(file);
    return {mg, (3 * mg + 1) / 2};
}

// Both values by colour and square (rank counted from the colour's side, 1..8), packed.
struct PawnSquareTerms {
    Packed defended[2][64];
    Packed side_by_side[2][64];
};
constexpr PawnSquareTerms build_pawn_square_terms() {
    PawnSquareTerms t{};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) {
            const int rank = (c == WHITE ? s >> 3 : 7 - (s >> 3)) + 1;
            t.defended[c][s] = pack(defended_value(rank, s & 7));
            t.side_by_side[c][s] = pack(side_by_side_value(rank, s & 7));
        }
    return t;
}
constexpr PawnSquareTerms PAWN_SQUARE_TERMS = build_pawn_square_terms();
// The rank tables packed; a candidate counts half of each passed-pawn value.
constexpr auto PASSED_PACKED = pack_all(PASSED), PASSED_ONE_SIDE_PACKED = pack_all(PASSED_ONE_SIDE),
               PASSED_DEFENDED_PACKED = pack_all(PASSED_DEFENDED), CONNECTED_PASSED_PACKED = pack_all(CONNECTED_PASSED);
constexpr auto CANDIDATE = pack_all(PASSED, true), CANDIDATE_ONE_SIDE = pack_all(PASSED_ONE_SIDE, true),
               CANDIDATE_DEFENDED = pack_all(PASSED_DEFENDED, true);
constexpr auto OPEN_OUTNUMBERED_PACKED = pack_all(OPEN_OUTNUMBERED);
constexpr auto ISOLATED_OPEN_PACKED = pack_all(ISOLATED_OPEN);

// ---- per-colour geometry -----------------------------------------------------------------------

template <int C>
constexpr int relative_rank(int s) {
    return C == WHITE ? rank_of(s) : 7 - rank_of(s);
}
template <int C>
constexpr int ahead(int s, int k) {
    return C == WHITE ? s + 8 * k : s - 8 * k;
}
template <int C>
uint64_t pawn_attack_set(uint64_t pawns) {
    return C == WHITE ? pawn_attack_set_w(pawns) : pawn_attack_set_b(pawns);
}
// Squares attacked by two pawns of the set.
template <int C>
uint64_t pawn_double_attacks(uint64_t pawns) {
    if (C == WHITE) return ((pawns & ~FILE_H) << 9) & ((pawns & ~FILE_A) << 7);
    return ((pawns & ~FILE_A) >> 9) & ((pawns & ~FILE_H) >> 7);
}
template <int C>
uint64_t pawn_attacks_from(int s) {
    return C == WHITE ? pawn_attacks_w[s] : pawn_attacks_b[s];
}

// File sets by file, as tables: the pawn loop reads them for every pawn.
struct FileSets {
    uint64_t adjacent[8], left_of[8], right_of[8];
};
constexpr FileSets build_file_sets() {
    FileSets t{};
    for (int f = 0; f < 8; ++f) {
        t.adjacent[f] = (f > 0 ? FILE_A << (f - 1) : 0) | (f < 7 ? FILE_A << (f + 1) : 0);
        t.left_of[f] = FILE_A * ((1u << f) - 1);
        t.right_of[f] = FILE_A * (0xffu & ~((2u << f) - 1));
    }
    return t;
}
constexpr FileSets FILE_SETS = build_file_sets();

uint64_t adjacent_files(int f) { return FILE_SETS.adjacent[f]; }
uint64_t files_left_of(int f) { return FILE_SETS.left_of[f]; }
uint64_t files_right_of(int f) { return FILE_SETS.right_of[f]; }

// The same distances as one row per king: [pawn colour][king square][pawn square], Black's read
// on the colour-mirrored squares. A pawn entry's king terms then read one line per king.
using DistanceRow = std::array<uint8_t, 64>;
constexpr std::array<std::array<DistanceRow, 64>, 2> build_distance_rows() {
    const std::array<std::array<uint8_t, 64>, 64> by_pawn = build_king_pawn_distance();
    std::array<std::array<DistanceRow, 64>, 2> t{};
    for (int k = 0; k < 64; ++k)
        for (int p = 0; p < 64; ++p) {
            t[WHITE][k][p] = by_pawn[p][k];
            t[BLACK][k][p] = by_pawn[p ^ 56][k ^ 56];
        }
    return t;
}
constexpr std::array<std::array<DistanceRow, 64>, 2> DISTANCE_ROWS = build_distance_rows();

// ---- pawn structure ------------------------------------------------------------------------------

// What the pawns of one colour alone decide, whatever the kings stand.
struct PawnPass {
    Packed score;  // in the colour's own favour
    uint64_t passed;
    uint64_t span;
};

uint64_t east_of(uint64_t set) { return (set & ~FILE_H) << 1; }
uint64_t west_of(uint64_t set) { return (set & ~FILE_A) >> 1; }
uint64_t beside(uint64_t set) { return east_of(set) | west_of(set); }

// The set's squares and, on each file, the squares ahead of them up to the first square in
// `stoppers` (not included).
template <int C>
uint64_t fill_ahead_until(uint64_t set, uint64_t stoppers) {
    uint64_t free = ~stoppers;
    if (C == WHITE) {
        set |= free & set << 8;
        free &= free << 8;
        set |= free & set << 16;
        free &= free << 16;
        set |= free & set << 32;
    } else {
        set |= free & set >> 8;
        free &= free >> 8;
        set |= free & set >> 16;
        free &= free >> 16;
        set |= free & set >> 32;
    }
    return set;
}

// Squares the pawns attack now or after advancing. A pawn advances until an enemy pawn stands
// on its way or the next square is attacked by one (the square it stands on counts even when
// attacked).
template <int C>
uint64_t attack_span(uint64_t own, uint64_t enemy, uint64_t enemy_attacks) {
    return pawn_attack_set<C>(fill_ahead_until<C>(own, enemy | enemy_attacks));
}

template <int C>
bool is_backward(int s, uint64_t own_pawns, uint64_t enemy_pawns, uint64_t enemy_attacks) {
    bool enemy_ahead = false;
    int k = 1;
    int t = s;
    for (;; ++k) {
        t = ahead<C>(s, k);
        if (t < 0 || t > 63) break;
        if (enemy_pawns & square_bit(t)) enemy_ahead = true;
        if ((own_pawns & pawn_attacks_from<C>(ahead<C>(s, k - 1))) || k == 3) break;
    }
    bool stop_attacked = t >= 0 && t < 64 && (enemy_attacks & square_bit(t));
    return enemy_ahead || stop_attacked;
}

// [square]: passers on the files beside it within two ranks count as connected.
constexpr std::array<uint64_t, 64> build_passer_partners() {
    std::array<uint64_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        for (int p = 0; p < 64; ++p) {
            int df = (p & 7) - (s & 7), dr = (p >> 3) - (s >> 3);
            if ((df == 1 || df == -1) && dr >= -2 && dr <= 2) t[s] |= 1ull << p;
        }
    return t;
}
constexpr std::array<uint64_t, 64> PASSER_PARTNERS = build_passer_partners();

// Pawn terms whose value depends on the pawn's rank and file, summed over a set.
template <int C, typename Value>
Packed sum_over(uint64_t set, Value value) {
    Packed t = 0;
    while (set) {
        const int s = pop_lowest(set);
        t += value(relative_rank<C>(s) + 1, file_of(s), s);  // rank 2..7
    }
    return t;
}

bool one_side_clear(uint64_t enemy, int f) {
    return (enemy & files_left_of(f)) == 0 || (enemy & files_right_of(f)) == 0;
}

// Squares ahead of and behind each colour's pawns on their files, each from the pawns' own side.
struct PawnFills {
    uint64_t ahead[2];
    uint64_t behind[2];
};

template <int C>
PawnPass evaluate_pawns_of(const PawnFills& fills) {
    constexpr int E = C ^ 1;
    const uint64_t own = position.bitboards[WHITE_PAWN + C];
    const uint64_t enemy = position.bitboards[WHITE_PAWN + E];
    const uint64_t enemy_attacks = pawn_attack_set<E>(enemy);

    // Pawn sets: no pawn of either colour ahead on the file (open), another own pawn on the
    // file, no own pawn on the files beside, an own pawn beside on the same rank or behind
    // (supported), no enemy pawn ahead on the file or the files beside (passed, when open).
    // Squares ahead of an own pawn are behind an enemy pawn when the enemy's fill reaches them.
    const uint64_t own_ahead = fills.ahead[C], own_behind = fills.behind[C];
    const uint64_t behind_enemy = fills.ahead[E];
    const uint64_t open = own & ~(own_behind | behind_enemy);
    const uint64_t closed = own & ~open;
    const uint64_t doubled = own & (own_ahead | own_behind);
    const uint64_t isolated = own & ~beside(own | own_ahead | own_behind);
    const uint64_t supported = own & beside(own | own_ahead);
    const uint64_t passed = open & ~(behind_enemy | beside(behind_enemy));

    PawnPass r{0, passed, attack_span<C>(own, enemy, enemy_attacks)};
    r.score += sum_over<C>(own & pawn_attack_set<C>(own), [](int, int, int s) { return PAWN_SQUARE_TERMS.defended[C][s]; });
    r.score += sum_over<C>(own & beside(own), [](int, int, int s) { return PAWN_SQUARE_TERMS.side_by_side[C][s]; });
    r.score -= pack(DOUBLED) * count_squares(doubled);
    r.score -= pack(DOUBLED_ISOLATED_OPEN) * count_squares(doubled & isolated & open);
    r.score -= pack(DOUBLED_ISOLATED_CLOSED) * count_squares(doubled & isolated & closed);
    r.score -= sum_over<C>(open & isolated, [](int, int f, int) { return ISOLATED_OPEN_PACKED[folded_file(f)]; });
    r.score -= pack(UNSUPPORTED_OPEN) * count_squares(open & ~isolated & ~supported);
    r.score -= pack(ISOLATED_CLOSED) * count_squares(closed & isolated);
    r.score -= sum_over<C>(closed & ~isolated & ~supported, [own, enemy, enemy_attacks](int, int, int s) {
        return is_backward<C>(s, own, enemy, enemy_attacks) ? pack(BACKWARD) : 0;
    });
    // Open pawns with enemy pawns in front on the files beside: candidates, unless those
    // outnumber the own pawns beside that are level or behind.
    r.score += sum_over<C>(open & ~passed, [own, enemy](int rank, int f, int s) {
        const int ri = rank - 2;
        const uint64_t adjacent = adjacent_files(f);
        const uint64_t sentries = (file_masks[f] | adjacent) & forward_ranks_mask[C][s];
        const uint64_t supporters = adjacent & ~forward_ranks_mask[C][s];
        if (count_squares(enemy & sentries) > count_squares(own & supporters)) return OPEN_OUTNUMBERED_PACKED[ri];
        Packed t = CANDIDATE[ri];
        if (one_side_clear(enemy, f)) t += CANDIDATE_ONE_SIDE[ri];
        if (own & pawn_defender_mask[C][s]) t += CANDIDATE_DEFENDED[ri];
        return t;
    });
    // Each pair of connected passers adds both pawns' values: each passer its own value once
    // per partner.
    r.score += sum_over<C>(passed, [own, enemy, passed](int rank, int f, int s) {
        const int ri = rank - 2;
        Packed t = PASSED_PACKED[ri];
        if (one_side_clear(enemy, f)) t += PASSED_ONE_SIDE_PACKED[ri];
        if (own & pawn_defender_mask[C][s]) t += PASSED_DEFENDED_PACKED[ri];
        t += CONNECTED_PASSED_PACKED[ri] * count_squares(passed & PASSER_PARTNERS[s]);
        return t;
    });
    return r;
}


// On each line from the king, the squares past the first one the other king attacks, walked
// out once for every pair of king squares: [king][other king].
constexpr std::array<std::array<uint64_t, 64>, 64> build_paths_past_king_zone() {
    constexpr int STEPS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::array<std::array<uint64_t, 64>, 64> t{};
    for (int king = 0; king < 64; ++king)
        for (int other = 0; other < 64; ++other)
            for (const auto& step : STEPS) {
                bool past = false;
                for (int f = (king & 7) + step[0], r = (king >> 3) + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
                     f += step[0], r += step[1]) {
                    if (past) t[king][other] |= 1ull << (8 * r + f);
                    const int df = f - (other & 7), dr = r - (other >> 3);
                    if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1 && (df != 0 || dr != 0)) past = true;
                }
            }
    return t;
}
constexpr std::array<std::array<uint64_t, 64>, 64> PATHS_PAST_KING_ZONE = build_paths_past_king_zone();

uint64_t paths_past_king_zone(int king, int other_king) { return PATHS_PAST_KING_ZONE[king][other_king]; }

// Byte masks of a square set on ranks 2-7, where pawns stand: byte i of v[k] is 0xff when square
// 8 + 16k + i is in the set.
struct MiddleRankMasks {
    __m128i v[3];
};

MiddleRankMasks middle_rank_masks(uint64_t set) {
    const __m128i bit_of_byte = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(set >> 8));
    const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);  // each rank's byte twice
    const __m128i low = _mm_unpacklo_epi16(pairs, pairs), high = _mm_unpackhi_epi16(pairs, pairs);
    const __m128i ranks[3] = {_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low),
                              _mm_unpacklo_epi32(high, high)};  // each rank's byte eight times
    MiddleRankMasks m;
    for (int k = 0; k < 3; ++k) m.v[k] = _mm_cmpeq_epi8(_mm_and_si128(ranks[k], bit_of_byte), bit_of_byte);
    return m;
}

int least_byte(__m128i x) {
    x = _mm_min_epu8(x, _mm_srli_si128(x, 8));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 4));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 2));
    x = _mm_min_epu8(x, _mm_srli_si128(x, 1));
    return _mm_cvtsi128_si32(x) & 0xff;
}

int byte_sum(__m128i sums) { return _mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_srli_si128(sums, 8))); }

// Every pawn's distance to one king, summed and at its least (63 at most). A pawn whose way from
// the king passes next to the other king (`beyond`, paths_past_king_zone) is further away by
// KING_DISTANCE_BETWEEN_ATTACKED. The pawns of both colours are taken at once, 16 squares a
// step: each colour's pawns read their own distance row of the king.
struct KingToPawns {
    int sum;
    int closest;
};

KingToPawns king_to_pawns(int king, uint64_t beyond, const MiddleRankMasks& white, const MiddleRankMasks& black) {
    const uint8_t* from_white = DISTANCE_ROWS[WHITE][king].data() + 8;
    const uint8_t* from_black = DISTANCE_ROWS[BLACK][king].data() + 8;
    const MiddleRankMasks further = middle_rank_masks(beyond);
    const __m128i zero = _mm_setzero_si128();
    const __m128i step = _mm_set1_epi8(KING_DISTANCE_BETWEEN_ATTACKED);
    __m128i sums = zero, least = _mm_set1_epi8(-1);
    for (int k = 0; k < 3; ++k) {
        const __m128i white_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from_white + 16 * k));
        const __m128i black_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from_black + 16 * k));
        const __m128i pawns = _mm_or_si128(white.v[k], black.v[k]);
        const __m128i d = _mm_add_epi8(_mm_or_si128(_mm_and_si128(white_rows, white.v[k]), _mm_and_si128(black_rows, black.v[k])),
                                       _mm_and_si128(_mm_and_si128(further.v[k], pawns), step));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(d, zero));
        least = _mm_min_epu8(least, _mm_or_si128(d, _mm_cmpeq_epi8(pawns, zero)));
    }
    const int closest = least_byte(least);
    return {byte_sum(sums), closest < 63 ? closest : 63};
}

// The kings' distances to the stop squares of C's passers on ranks 4-7, as an endgame term in C's
// favour.
template <int C>
int kings_against_passers_of(uint64_t passed) {
    const DistanceRow& own_king = DISTANCE_ROWS[C][position.king_square[C]];
    const DistanceRow& enemy_king = DISTANCE_ROWS[C][position.king_square[C ^ 1]];
    int eg = 0;
    const uint64_t far_ranks = C == WHITE ? ~0ull << 24 : ~0ull >> 24;  // relative ranks 4-8
    for (uint64_t set = passed & position.bitboards[WHITE_PAWN + C] & far_ranks; set;) {
        const int s = pop_lowest(set);
        const int rank = relative_rank<C>(s) + 1;
        const int stop = ahead<C>(s, 1);
        eg -= own_king[stop] * OWN_KING_WEIGHT[rank - 4] / 10;
        eg += enemy_king[stop] * ENEMY_KING_WEIGHT[rank - 4] / 10;
    }
    return eg;
}

// Bishops against the square colours of the pawns, White's point of view.
Term bishops_against_pawn_colours() {
    const PawnColourCounts c = pawn_colour_counts(position.pst_score);
    const uint64_t mk = position.material_key;
    const int white_bishops = static_cast<int>((mk >> 48) & 3), black_bishops = static_cast<int>((mk >> 50) & 3);
    const bool white_pair = (mk >> 49) & 1, black_pair = (mk >> 51) & 1;
    const uint64_t wb = position.bitboards[WHITE_BISHOP], bb = position.bitboards[BLACK_BISHOP];
    const int all = c.white_light + c.white_dark + c.black_light + c.black_dark;
    int v = 2 * (black_bishops - white_bishops) * all;
    if (white_pair) {
        v -= 2 * std::abs(c.black_light - c.black_dark);
    } else if (wb & LIGHT_SQUARES) {
        v += 8 * (black_pair ? c.white_dark : c.white_dark - c.white_light);
    } else if (wb & DARK_SQUARES) {
        v += 8 * (black_pair ? c.white_light : c.white_light - c.white_dark);
    }
    if (black_pair) {
        v += 2 * std::abs(c.white_light - c.white_dark);
    } else if (bb & LIGHT_SQUARES) {
        v += white_pair ? -8 * c.black_dark : 8 * (c.black_light - c.black_dark);
    } else if (bb & DARK_SQUARES) {
        v += white_pair ? -8 * c.black_light : 8 * (c.black_dark - c.black_light);
    }
    return {v, v};
}

// ---- king shelter ------------------------------------------------------------------------------

constexpr int SHELTER_FILES[8][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {2, 3, 4},
                                     {3, 4, 5}, {7, 6, 5}, {7, 6, 5}, {7, 6, 5}};

constexpr uint64_t build_diagonal_in_front(int king) {
    int df = file_of(king) <= 3 ? 1 : -1;
    int dr = rank_of(king) <= 3 ? 1 : -1;
    uint64_t m = 0;
    for (int f = file_of(king) + df, r = rank_of(king) + dr; f >= 1 && f <= 6 && r >= 1 && r <= 6; f += df, r += dr)
        m |= square_bit(square_of(f, r));
    return m;
}

constexpr std::array<uint64_t, 64> build_diagonals_in_front() {
    std::array<uint64_t, 64> t{};
    for (int k = 0; k < 64; ++k) t[k] = build_diagonal_in_front(k);
    return t;
}
constexpr std::array<uint64_t, 64> DIAGONAL_IN_FRONT = build_diagonals_in_front();

// [king file][occupied files of one rank as a byte]: bit i set when the shelter file
// SHELTER_FILES[king file][i] is occupied, so a rank's three pattern bits are one lookup.
constexpr std::array<std::array<uint8_t, 256>, 8> build_shelter_file_bits() {
    std::array<std::array<uint8_t, 256>, 8> t{};
    for (int kf = 0; kf < 8; ++kf)
        for (int files = 0; files < 256; ++files)
            for (int i = 0; i < 3; ++i)
                if (files & (1 << SHELTER_FILES[kf][i])) t[kf][files] |= static_cast<uint8_t>(1 << i);
    return t;
}
constexpr std::array<std::array<uint8_t, 256>, 8> SHELTER_FILE_BITS = build_shelter_file_bits();

// Occupied files of relative rank r of a square set, as a byte.
template <int C>
unsigned relative_rank_files(uint64_t set, int r) {
    return static_cast<unsigned>(set >> (8 * (C == WHITE ? r : 7 - r))) & 0xff;
}

template <int C>
int32_t king_shelter() {
    const int king = position.king_square[C];
    const int kf = file_of(king);
    const uint64_t enemy = position.bitboards[WHITE_PAWN + (C ^ 1)];
    uint64_t own = position.bitboards[WHITE_PAWN + C];
    if (kf != 3) own &= rank_masks[king] | forward_ranks_mask[C][king];

    // Pattern bits 0-2: relative rank 1 (storm: 2), bits 3-5: rank 2 (storm: 3), bits 6-8:
    // ranks 3 or 4 (storm: 4), each over the three shelter files.
    const auto& bits = SHELTER_FILE_BITS[kf];
    const int own_index = bits[relative_rank_files<C>(own, 1)] | bits[relative_rank_files<C>(own, 2)] << 3 |
                          bits[relative_rank_files<C>(own, 3) | relative_rank_files<C>(own, 4)] << 6;
    const int storm_index = bits[relative_rank_files<C>(enemy, 2)] | bits[relative_rank_files<C>(enemy, 3)] << 3 |
                            bits[relative_rank_files<C>(enemy, 4)] << 6;
    PackedScore p = storm_table[storm_index] + shelter_table[own_index];
    Term t{packed_mg(PACKED_BIAS + static_cast<uint32_t>(p)), packed_eg(PACKED_BIAS + static_cast<uint32_t>(p))};

    auto open_file = [enemy](int f) { return (enemy & file_masks[f]) == 0; };
    if (kf <= 2 || kf >= 5) {
        int edge = kf <= 2 ? 0 : 7, next = kf <= 2 ? 1 : 6, third = kf <= 2 ? 2 : 5;
        if (open_file(edge)) t.mg += 70;
        if (open_file(next)) t.mg += 70;
        if (open_file(third)) t.mg += 50;
    } else {
        const int rights = C == WHITE ? (CASTLE_WK | CASTLE_WQ) : (CASTLE_BK | CASTLE_BQ);
        const bool can_castle = (position.castling & rights) != 0;
        if (can_castle) t = half(t);
        int open_bonus = can_castle ? 35 : 70;
        if (open_file(3)) t.mg += open_bonus;
        if (open_file(4)) t.mg += open_bonus;
    }

    const uint64_t diagonal = DIAGONAL_IN_FRONT[king];
    const bool own_on = (diagonal & position.bitboards[WHITE_PAWN + C]) != 0;
    const bool enemy_on = (diagonal & enemy) != 0;
    if (!own_on && !enemy_on) t.mg += 40;
    else if (!own_on) t.mg += 20;
    else if (!enemy_on) t.mg += 10;
    return packed(t.mg, t.eg);
}

template <int C>
bool loose_enemy_pawn_at_king() {
    const uint64_t enemy = position.bitboards[WHITE_PAWN + (C ^ 1)];
    return (enemy & king_attacks[position.king_square[C]] & ~pawn_attack_set<C ^ 1>(enemy)) != 0;
}

// Supported squares of C's pawns that no enemy pawn can ever attack.
template <int C>
uint64_t strong_squares(uint64_t enemy_span) {
    const uint64_t own = position.bitboards[WHITE_PAWN + C];
    return pawn_attack_set<C>(own) & (pawn_double_attacks<C>(own) | own) & ~enemy_span;
}

bool kings_on_different_halves(int w, int b) { return (file_of(w) < 4) != (file_of(b) < 4); }

PawnHashEntry scratch_entry;


}  // namespace

constinit const std::array<std::array<uint8_t, 64>, 64> king_pawn_distance = build_king_pawn_distance();
constinit const std::array<PackedScore, 512> shelter_table = build_shelter_table();
constinit const std::array<PackedScore, 512> storm_table = build_pattern_table(STORM_BY_FILE, 0);

uint64_t blocked_king_paths(int king, int other_king) { return paths_past_king_zone(king, other_king); }

int32_t king_shelter_w() { return king_shelter<WHITE>(); }
int32_t king_shelter_b() { return king_shelter<BLACK>(); }

namespace {

// The king-free part of a pawn entry, computed from the pawns (and the bishops' square colours)
// alone. It is cached apart, by the pawns themselves, in the second half of the pawn-hash block:
// most pawn-entry misses come from a king step over a pawn structure already seen.
struct PawnStructureEntry {
    uint64_t white_pawns;  // the pawns the entry belongs to
    uint64_t black_pawns;
    uint64_t passed_pawns;
    uint64_t attack_span_w;
    uint64_t attack_span_b;
    uint64_t strong_squares_w;
    uint64_t strong_squares_b;
    int32_t score;     // PackedScore without bias, White's point of view
    uint32_t bishops;  // pawn_entry_bishops | STRUCTURE_FILLED; 0 in an empty entry
};
static_assert(sizeof(PawnStructureEntry) == PAWN_STRUCTURE_ENTRY_BYTES, "one structure entry per cache line");

constexpr uint32_t STRUCTURE_FILLED = 1u << 8;
constexpr size_t PAWN_STRUCTURE_ENTRIES = size_t{1} << PAWN_STRUCTURE_BITS;
static_assert(PAWN_HASH_ENTRIES * sizeof(PawnHashEntry) + PAWN_STRUCTURE_ENTRIES * sizeof(PawnStructureEntry) <=
                  PAWN_TAGS_OFFSET,
              "both tables share the pawn-hash block, before the tags");

PawnStructureEntry* structure_table() { return reinterpret_cast<PawnStructureEntry*>(pawn_hash + PAWN_HASH_ENTRIES); }
// The structure slots' tags follow the pawn entries' tags; as those, a function of the slot's
// contents (the pawn sets' mix and the bishops word), 0 for a zeroed slot.
uint16_t* structure_tags() { return pawn_entry_tags() + PAWN_HASH_ENTRIES; }
uint16_t structure_tag(uint64_t mix, uint32_t bishops) {
    return static_cast<uint16_t>((mix >> (64 - PAWN_STRUCTURE_BITS - 16)) ^ bishops);
}

void compute_pawn_structure(PawnStructureEntry* s) {
    const uint64_t white_pawns = position.bitboards[WHITE_PAWN], black_pawns = position.bitboards[BLACK_PAWN];
    const PawnFills fills = {{front_fill<WHITE>(white_pawns), front_fill<BLACK>(black_pawns)},
                             {rear_fill<WHITE>(white_pawns), rear_fill<BLACK>(black_pawns)}};
    const PawnPass white = evaluate_pawns_of<WHITE>(fills);
    const PawnPass black = evaluate_pawns_of<BLACK>(fills);
    const Packed score = white.score - black.score + pack(bishops_against_pawn_colours());
    s->white_pawns = position.bitboards[WHITE_PAWN];
    s->black_pawns = position.bitboards[BLACK_PAWN];
    s->passed_pawns = white.passed | black.passed;
    s->attack_span_w = white.span;
    s->attack_span_b = black.span;
    s->strong_squares_w = strong_squares<WHITE>(black.span);
    s->strong_squares_b = strong_squares<BLACK>(white.span);
    s->score = static_cast<PackedScore>(score);
    s->bishops = pawn_entry_bishops(position.material_key) | STRUCTURE_FILLED;
}

// The terms of a pawn entry that the kings (and castling rights) add, all but the kings'
// distances to the passers, which need the structure's passed pawns.
struct KingTerms {
    Term score;
    int32_t shelter_w, shelter_b;
};

KingTerms king_terms() {
    const int wk = position.king_square[WHITE], bk = position.king_square[BLACK];
    Term score{0, 0};
    if (kings_on_different_halves(wk, bk)) {
        uint64_t pawns = position.bitboards[WHITE_PAWN] | position.bitboards[BLACK_PAWN];
        uint64_t white_half = file_of(wk) < 4 ? 0x0f0f0f0f0f0f0f0full : 0xf0f0f0f0f0f0f0f0ull;
        score += times(KING_SIDES, count_squares(pawns & white_half) - count_squares(pawns & ~white_half));
    }
    if (loose_enemy_pawn_at_king<WHITE>()) score += LOOSE_PAWN_AT_KING;
    if (loose_enemy_pawn_at_king<BLACK>()) score -= LOOSE_PAWN_AT_KING;

    // Each pawn counts its distance to the enemy king against its distance to its own king, so
    // summed over both colours' pawns (White's point of view) the black king's distances count
    // for White and the white king's against.
    const MiddleRankMasks white_pawns = middle_rank_masks(position.bitboards[WHITE_PAWN]);
    const MiddleRankMasks black_pawns = middle_rank_masks(position.bitboards[BLACK_PAWN]);
    const KingToPawns white_king = king_to_pawns(wk, paths_past_king_zone(wk, bk), white_pawns, black_pawns);
    const KingToPawns black_king = king_to_pawns(bk, paths_past_king_zone(bk, wk), white_pawns, black_pawns);
    score.eg += black_king.sum - white_king.sum;
    score.eg += CLOSEST_PAWN_WEIGHT * (black_king.closest - white_king.closest);
    return {score, king_shelter<WHITE>(), king_shelter<BLACK>()};
}

// The whole entry: the structure's part, the kings' terms and the kings' distances to the passers.
void complete_pawn_entry(const PawnStructureEntry& s, const KingTerms& k, PawnHashEntry* e) {
    Term score = k.score;
    score.eg += kings_against_passers_of<WHITE>(s.passed_pawns) - kings_against_passers_of<BLACK>(s.passed_pawns);

    e->passed_pawns = s.passed_pawns;
    e->attack_span_w = s.attack_span_w;
    e->attack_span_b = s.attack_span_b;
    e->strong_squares_w = s.strong_squares_w;
    e->strong_squares_b = s.strong_squares_b;
    // Packed scores add half by half (modulo 2^32), so the two parts sum to the whole term.
    e->pawn_score = static_cast<PackedScore>(static_cast<uint32_t>(s.score) +
                                             static_cast<uint32_t>(packed(score.mg, score.eg)));
    e->shelter_w = k.shelter_w;
    e->shelter_b = k.shelter_b;
    e->bishops = pawn_entry_bishops(position.material_key);
    e->key = position.pawn_key;
}

// The structure entry of the current pawns in its slot, computed and stored on a miss; `tag` is
// the slot's tag, `wanted` the current pawns' tag (a differing tag is a miss without reading the slot).
const PawnStructureEntry& pawn_structure(PawnStructureEntry* s, uint16_t* tag, uint16_t wanted, uint32_t bishops) {
    if (*tag == wanted && s->white_pawns == position.bitboards[WHITE_PAWN] &&
        s->black_pawns == position.bitboards[BLACK_PAWN] && s->bishops == bishops)
        return *s;
    // Written in place (the bishops word last), not copied from a local entry: a copy's wide
    // loads wait for the narrow stores that filled the local entry to reach the cache.
    compute_pawn_structure(s);
    *tag = wanted;
    return *s;
}

}  // namespace

void compute_pawn_entry(PawnHashEntry* e) {
    PawnStructureEntry s;
    compute_pawn_structure(&s);
    complete_pawn_entry(s, king_terms(), e);
}

PawnHashEntry* fill_pawn_entry() {
    if (pawn_hash == nullptr) {
        compute_pawn_entry(&scratch_entry);
        return &scratch_entry;
    }
    const size_t index = pawn_entry_index(position.pawn_key);
    PawnHashEntry* e = &pawn_hash[index];
    // The structure slot is often not in the cache. evaluate started its load (warm_pawn_lines);
    // it is started again here for other callers, and the kings' terms, which do not need it, are
    // computed before it is read.
    const uint64_t mix = pawn_structure_mix(position.bitboards[WHITE_PAWN], position.bitboards[BLACK_PAWN]);
    const size_t slot_index = pawn_structure_slot(mix);
    PawnStructureEntry* slot = structure_table() + slot_index;
    prefetch_line(slot);
    const KingTerms kings = king_terms();
    const uint32_t structure_bishops = pawn_entry_bishops(position.material_key) | STRUCTURE_FILLED;
    // In place as well, the key last.
    complete_pawn_entry(pawn_structure(slot, &structure_tags()[slot_index], structure_tag(mix, structure_bishops),
                                       structure_bishops),
                        kings, e);
    pawn_entry_tags()[index] = pawn_entry_tag(position.pawn_key, pawn_entry_bishops(position.material_key));
    return e;
}

static_assert(PAWN_HASH_BYTES <= HUGE_PAGE_BYTES, "the pawn hash fits one huge page");

bool allocate_pawn_hash() {
    if (pawn_hash == nullptr) {
        pawn_hash = static_cast<PawnHashEntry*>(allocate_table_memory(HUGE_PAGE_BYTES));
        if (pawn_hash == nullptr) return false;
    }
    clear_pawn_hash();
    return true;
}

void clear_pawn_hash() {
    if (pawn_hash != nullptr) std::memset(static_cast<void*>(pawn_hash), 0, PAWN_HASH_BYTES);
}
