#include "search/phase_settings.h"

#include "position/position.h"

int material_phase;
int qsearch_delta_pawn, qsearch_delta_minor, qsearch_delta_rook;
int qsearch_lazy_low, qsearch_lazy_high, qsearch_check_margin;
int scout_lazy_low, scout_lazy_high, shallow_lazy_low, shallow_lazy_high;
int shallow_static_cut_margin, shallow_static_cut_margin_deep;
int threat_margin_pawn, threat_margin_minor, threat_margin_major;
int shallow_futility_margin, shallow_capture_margin, shallow_pawn_capture_margin;
int shallow_quiet_filter_margin;
int quiet_move_margin[2][10];
int pawn_capture_margin[2][10];

uint64_t knight_targets_by_gain_w[64], knight_targets_by_gain_b[64];
uint64_t knight_targets_filtered_w[64], knight_targets_filtered_b[64];
uint64_t king_targets_filtered_w[64], king_targets_filtered_b[64];
uint64_t knight_origins_filtered_w, knight_origins_filtered_b;
uint64_t pawn_origins_filtered_w, pawn_origins_filtered_b;

namespace {

// ---- blended margins ----------------------------------------------------------------------------

struct Blend {
    int* setting;
    int opening, endgame;
};

const Blend blended_settings[] = {
    {&qsearch_delta_pawn, 140, 180},          {&qsearch_delta_minor, 422, 585},
    {&qsearch_delta_rook, 656, 956},          {&qsearch_lazy_low, 121, 163},
    {&qsearch_lazy_high, 141, 189},           {&qsearch_check_margin, 16, 24},
    {&scout_lazy_low, 161, 215},              {&scout_lazy_high, 161, 215},
    {&shallow_lazy_low, 161, 215},            {&shallow_lazy_high, 141, 189},
    {&shallow_static_cut_margin, 45, 72},     {&shallow_static_cut_margin_deep, 127, 186},
    {&threat_margin_pawn, 70, 125},           {&threat_margin_minor, 300, 375},
    {&threat_margin_major, 450, 675},         {&shallow_futility_margin, 98, 141},
    {&shallow_capture_margin, 122, 159},      {&shallow_pawn_capture_margin, 188, 271},
    {&shallow_quiet_filter_margin, 70, 50},
};

// Margin table entries: an opening/endgame pair, or one value at every phase (endgame < 0 marks it).
struct MarginEntry {
    int opening, endgame;
};
constexpr MarginEntry F(int v) { return {v, -1}; }
constexpr MarginEntry B(int o, int e) { return {o, e}; }

const MarginEntry quiet_move_source[2][10] = {
    {F(0), F(0), F(0), B(118, 157), B(178, 244), B(220, 303), F(15000), F(16000), F(16000), F(16000)},
    {F(0), F(0), F(0), B(66, 90), B(131, 175), B(220, 303), B(258, 361), B(384, 531), B(469, 648), F(16000)},
};
const MarginEntry pawn_capture_source[2][10] = {
    {F(0), F(0), F(0), B(211, 308), B(253, 372), B(295, 430), F(16000), F(16000), F(16000), F(16000)},
    {F(0), F(0), F(0), B(197, 292), B(239, 356), B(281, 414), F(16000), F(16000), F(16000), F(16000)},
};

// Truncation of the double blend is part of the value: at P = 2 the exact mean of the rook delta
// is 931 but the double computation lands just below and gives 930.
int blend(int opening, int endgame, double x, double y) { return static_cast<int>(opening * x + endgame * y); }

// ---- phase-selected target tables -----------------------------------------------------------------
//
// The destination tables come from a rule over the evaluation's piece-square values of the knight
// and the king: a destination is kept when the move gains at least a threshold on the blended
// piece-square value, or (filtered knights) lands on a square already worth at least -20. The blend
// follows the bracket (middlegame values for much material, endgame values for little), and the
// thresholds were chosen so that the rule reproduces as many of the rows we ship as exactly fixed
// as possible and so that the variants for less material keep fewer knight moves (242/214 targets
// by gain, 70/66/36/24 filtered) while the endgame values pull the king to the centre. The rows
// listed in `fixed_rows` are kept exactly as given; filtered knight rows of squares outside the
// bracket's origin set are empty, since the generator never reads them.

// Piece-square values (tenths of a centipawn), files a-d, ranks 1-8; files e-h mirror a-d.
const int knight_mg[8][4] = {{-782, -670, -534, -479}, {-599, -487, -327, -272}, {-440, -304, -144, -89},
                             {-339, -203, -43, 12},    {-311, -175, -15, 40},    {-311, -175, -15, 40},
                             {-444, -332, -172, -117}, {-1307, -605, -469, -414}};
const int knight_eg[8][4] = {{-497, -402, -282, -255}, {-405, -310, -178, -151}, {-327, -220, -88, -61},
                             {-276, -169, -37, -10},   {-262, -155, -23, 4},     {-262, -155, -23, 4},
                             {-328, -233, -101, -74},  {-465, -370, -250, -223}};
const int king_mg[8][4] = {{430, 490, 200, -10}, {410, 470, 190, 20}, {360, 420, 140, -20}, {340, 400, 120, -40},
                           {310, 370, 90, -70},  {270, 330, 50, -110}, {260, 320, 40, -120}, {230, 290, 10, -150}};
const int king_eg[8][4] = {{-760, -530, -400, -300}, {-530, -300, -170, -70}, {-350, -120, 10, 110},
                           {-220, 10, 140, 240},     {-180, 50, 180, 280},    {-230, 0, 130, 230},
                           {-350, -120, 10, 110},    {-550, -320, -190, -90}};

// Three times the value blended with k thirds of the middlegame value.
int blended3(const int (&mg)[8][4], const int (&eg)[8][4], int square, int k) {
    int rank = square >> 3, file = square & 7, column = file < 4 ? file : 7 - file;
    return mg[rank][column] * k + eg[rank][column] * (3 - k);
}

uint64_t knight_moves(int s) {
    uint64_t set = 0;
    const int df[8] = {1, 2, 2, 1, -1, -2, -2, -1}, dr[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    for (int i = 0; i < 8; ++i) {
        int f = (s & 7) + df[i], r = (s >> 3) + dr[i];
        if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= 1ull << (r * 8 + f);
    }
    return set;
}

uint64_t king_moves(int s) {
    uint64_t set = 0;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            int f = (s & 7) + df, r = (s >> 3) + dr;
            if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) set |= 1ull << (r * 8 + f);
        }
    return set;
}

enum Bracket { BELOW_6, BELOW_12, BELOW_18, FROM_18 };

// Origin masks by bracket, ranks 1 to 8 from the low byte up; Black's are their rank mirrors.
const uint64_t knight_origins_source[4] = {0xffc3818181818181ull, 0xffe78181c3e7c3ffull,
                                           0xffe7c3c3ffffffffull, 0xffe742e7ffffe7c3ull};
const uint64_t pawn_origins_source[4] = {0x0000ffffff000000ull, 0x0000ffffff000000ull,
                                         0x0000ffff18000000ull, 0x0000ff3c00000000ull};

struct TargetTables {
    uint64_t knight_by_gain[2][64];   // [P >= 12][square]
    uint64_t knight_filtered[4][64];  // [bracket][square]
    uint64_t king_filtered[4][64];
};

constexpr uint64_t bit(const char* sq) { return 1ull << ((sq[1] - '1') * 8 + (sq[0] - 'a')); }
constexpr int square(const char* sq) { return (sq[1] - '1') * 8 + (sq[0] - 'a'); }

struct FixedRow {
    int table;  // 0 knight by gain, 1 knight filtered, 2 king filtered
    int variant;
    const char* from;
    const char* to[6];
};

const FixedRow fixed_rows[] = {
    {0, 1, "a1", {"b3", "c2"}},
    {0, 1, "b1", {"a3", "c3", "d2"}},
    {0, 1, "e2", {"c3", "g3", "d4", "f4"}},
    {0, 1, "d4", {"f3", "b5", "f5", "c6", "e6"}},
    {0, 1, "e5", {"c4", "c6", "g6", "d7"}},
    {0, 0, "a1", {"b3", "c2"}},
    {0, 0, "e2", {"c1", "c3", "g3", "d4", "f4"}},
    {0, 0, "e5", {"d3", "c4", "c6"}},
    {1, FROM_18, "a1", {"b3"}},
    {1, FROM_18, "b1", {"c3"}},
    {1, FROM_18, "e1", {}},
    {1, FROM_18, "d4", {"c6", "e6", "f5"}},
    {1, FROM_18, "g8", {"e7", "f6"}},
    {1, BELOW_6, "a1", {"b3", "c2"}},
    {1, BELOW_6, "b1", {}},
    {1, BELOW_6, "g8", {"f6"}},
    {1, BELOW_6, "h8", {"f7", "g6"}},
    {2, FROM_18, "e1", {"f2"}},
    {2, FROM_18, "e2", {"f1", "f2", "f3"}},
    {2, FROM_18, "d4", {"c3", "d3", "e3", "c4", "c5"}},
    {2, BELOW_6, "a1", {"b1", "a2", "b2"}},
    {2, BELOW_6, "e1", {"d1", "d2", "e2", "f2"}},
    {2, BELOW_6, "c2", {"b3", "c3", "d3"}},
    {2, BELOW_6, "e2", {"d3", "e3", "f3"}},
    {2, BELOW_6, "d4", {}},
    {2, BELOW_6, "e8", {"d7", "e7"}},
};

TargetTables build_target_tables() {
    TargetTables t{};
    const int gain_weight[2] = {0, 3}, gain_threshold[2] = {-70, -190};
    const int filtered_knight_threshold[4] = {275, 337, 430, 460};
    const int filtered_king_threshold[4] = {50, 40, 30, 20};
    const int good_square = -20;
    for (int s = 0; s < 64; ++s) {
        for (int v = 0; v < 2; ++v) {
            int k = gain_weight[v];
            for (uint64_t m = knight_moves(s); m; m &= m - 1) {
                int d = __builtin_ctzll(m);
                if (blended3(knight_mg, knight_eg, d, k) - blended3(knight_mg, knight_eg, s, k) >= 3 * gain_threshold[v])
                    t.knight_by_gain[v][s] |= 1ull << d;
            }
        }
        for (int b = 0; b < 4; ++b) {
            int k = b;  // thirds of middlegame weight: 0 below 6 up to 3 from 18
            if (knight_origins_source[b] >> s & 1) {
                for (uint64_t m = knight_moves(s); m; m &= m - 1) {
                    int d = __builtin_ctzll(m);
                    int to = blended3(knight_mg, knight_eg, d, k), from = blended3(knight_mg, knight_eg, s, k);
                    if (to - from >= 3 * filtered_knight_threshold[b] || to >= 3 * good_square)
                        t.knight_filtered[b][s] |= 1ull << d;
                }
            }
            for (uint64_t m = king_moves(s); m; m &= m - 1) {
                int d = __builtin_ctzll(m);
                if (blended3(king_mg, king_eg, d, k) - blended3(king_mg, king_eg, s, k) >= 3 * filtered_king_threshold[b])
                    t.king_filtered[b][s] |= 1ull << d;
            }
        }
    }
    for (const FixedRow& row : fixed_rows) {
        uint64_t set = 0;
        for (const char* to : row.to)
            if (to) set |= bit(to);
        uint64_t* table = row.table == 0 ? t.knight_by_gain[row.variant]
                          : row.table == 1 ? t.knight_filtered[row.variant]
                                           : t.king_filtered[row.variant];
        table[square(row.from)] = set;
    }
    return t;
}

const TargetTables& target_tables() {
    static const TargetTables tables = build_target_tables();
    return tables;
}

uint64_t mirror_ranks(uint64_t set) { return __builtin_bswap64(set); }

void copy_with_mirror(const uint64_t (&white_source)[64], uint64_t (&white)[64], uint64_t (&black)[64]) {
    for (int s = 0; s < 64; ++s) {
        white[s] = white_source[s];
        black[s ^ 56] = mirror_ranks(white_source[s]);
    }
}

}  // namespace

int phase_material() {
    const uint64_t* b = position.bitboards;
    return count_squares(b[WHITE_KNIGHT] | b[BLACK_KNIGHT] | b[WHITE_BISHOP] | b[BLACK_BISHOP]) +
           2 * count_squares(b[WHITE_ROOK] | b[BLACK_ROOK]) + 4 * count_squares(b[WHITE_QUEEN] | b[BLACK_QUEEN]);
}

void compute_search_margins(double x, double y) {
    for (const Blend& b : blended_settings) *b.setting = blend(b.opening, b.endgame, x, y);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 10; ++i) {
            const MarginEntry& q = quiet_move_source[row][i];
            const MarginEntry& p = pawn_capture_source[row][i];
            quiet_move_margin[row][i] = q.endgame < 0 ? q.opening : blend(q.opening, q.endgame, x, y);
            pawn_capture_margin[row][i] = p.endgame < 0 ? p.opening : blend(p.opening, p.endgame, x, y);
        }
}

void select_phase_masks_for(int p) {
    const TargetTables& t = target_tables();
    const Bracket bracket = p < 6 ? BELOW_6 : p < 12 ? BELOW_12 : p < 18 ? BELOW_18 : FROM_18;
    copy_with_mirror(t.knight_by_gain[p >= 12 ? 1 : 0], knight_targets_by_gain_w, knight_targets_by_gain_b);
    copy_with_mirror(t.knight_filtered[bracket], knight_targets_filtered_w, knight_targets_filtered_b);
    copy_with_mirror(t.king_filtered[bracket], king_targets_filtered_w, king_targets_filtered_b);
    knight_origins_filtered_w = knight_origins_source[bracket];
    knight_origins_filtered_b = mirror_ranks(knight_origins_source[bracket]);
    pawn_origins_filtered_w = pawn_origins_source[bracket];
    pawn_origins_filtered_b = mirror_ranks(pawn_origins_source[bracket]);
    material_phase = p / 6 < 3 ? p / 6 : 3;
    double x = p * (1.0 / 24), y = 1 - x;
    compute_search_margins(x, y);
}

void select_phase_masks() { select_phase_masks_for(phase_material()); }
