// Constant tables of the static evaluation (all but the material table).
#include "eval/eval_tables.h"


namespace {

// Squares whose bit is set here use each colour's first counting field (multiplier 1 for White,
// 1024 for Black); the other squares use the second field (32, 32768).
constexpr uint64_t LIGHT = 0x55aa55aa55aa55aaull;

constexpr uint64_t bit(int s) { return 1ull << s; }
// Squares are numbered rank * 8 + file, with rank 0 as rank 1, so s ^ 56 gives the same file on
// rank 7 - r.
constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
constexpr int abs_int(int x) { return x < 0 ? -x : x; }
constexpr int max_int(int a, int b) { return a > b ? a : b; }
constexpr bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// White values as printed per piece: ranks 8 down to 1, files a-d (e-h mirror them), (mg, eg).
struct Pair {
    int mg, eg;
};
using PieceRows = Pair[8][4];

// Row 0 is rank 8: white_piece_value reads row 7 - rank_of(s) and the folded file, so a1 (s = 0)
// and h1 both read row 7, column 0, {-782, -497}.
constexpr PieceRows KNIGHT_ROWS = {
    {{-1307, -465}, {-605, -370}, {-469, -250}, {-414, -223}},
    {{-444, -328}, {-332, -233}, {-172, -101}, {-117, -74}},
    {{-311, -262}, {-175, -155}, {-15, -23}, {40, 4}},
    {{-311, -262}, {-175, -155}, {-15, -23}, {40, 4}},
    {{-339, -276}, {-203, -169}, {-43, -37}, {12, -10}},
    {{-440, -327}, {-304, -220}, {-144, -88}, {-89, -61}},
    {{-599, -405}, {-487, -310}, {-327, -178}, {-272, -151}},
    {{-782, -497}, {-670, -402}, {-534, -282}, {-479, -255}},
};
constexpr PieceRows BISHOP_ROWS = {
    {{-274, -281}, {-304, -291}, {-223, -264}, {-220, -263}},
    {{-294, -291}, {-123, -234}, {-150, -243}, {-141, -240}},
    {{-201, -272}, {-138, -251}, {-39, -218}, {-75, -230}},
    {{-190, -263}, {-121, -240}, {-67, -222}, {8, -197}},
    {{-190, -263}, {-121, -240}, {-67, -222}, {8, -197}},
    {{-193, -264}, {-130, -243}, {-31, -210}, {-67, -222}},
    {{-274, -291}, {-103, -234}, {-130, -243}, {-121, -240}},
    {{-299, -281}, {-329, -291}, {-248, -264}, {-245, -263}},
};
constexpr PieceRows ROOK_ROWS = {
    {{-290, -240}, {-250, -240}, {-210, -240}, {-170, -240}},
    {{-290, -240}, {-250, -240}, {-210, -240}, {-170, -240}},
    {{-270, -160}, {-230, -160}, {-190, -160}, {-150, -160}},
    {{-290, -240}, {-250, -240}, {-210, -240}, {-170, -240}},
    {{-290, -250}, {-250, -250}, {-210, -250}, {-170, -250}},
    {{-290, -250}, {-250, -250}, {-210, -250}, {-170, -250}},
    {{-290, -250}, {-250, -250}, {-210, -250}, {-170, -250}},
    {{-300, -250}, {-250, -250}, {-210, -250}, {-170, -250}},
};
constexpr PieceRows QUEEN_ROWS = {
    {{-360, -260}, {-310, -210}, {-280, -180}, {-260, -160}},
    {{-310, -210}, {-260, -160}, {-230, -130}, {-210, -110}},
    {{-280, -180}, {-230, -130}, {-200, -100}, {-180, -80}},
    {{-260, -160}, {-210, -110}, {-180, -80}, {-160, -60}},
    {{-260, -160}, {-210, -110}, {-180, -80}, {-160, -60}},
    {{-280, -180}, {-230, -130}, {-200, -100}, {-180, -80}},
    {{-310, -210}, {-260, -160}, {-230, -130}, {-210, -110}},
    {{-410, -260}, {-360, -210}, {-330, -180}, {-310, -160}},
};
constexpr PieceRows KING_ROWS = {
    {{230, -550}, {290, -320}, {10, -190}, {-150, -90}},
    {{260, -350}, {320, -120}, {40, 10}, {-120, 110}},
    {{270, -230}, {330, 0}, {50, 130}, {-110, 230}},
    {{310, -180}, {370, 50}, {90, 180}, {-70, 280}},
    {{340, -220}, {400, 10}, {120, 140}, {-40, 240}},
    {{360, -350}, {420, -120}, {140, 10}, {-20, 110}},
    {{410, -530}, {470, -300}, {190, -170}, {20, -70}},
    {{430, -760}, {490, -530}, {200, -400}, {-10, -300}},
};
// Pawns: ranks 7 down to 2 (ranks 1 and 8 hold no pawn).
constexpr Pair PAWN_ROWS[6][4] = {
    {{-50, -93}, {0, -105}, {9, -135}, {14, -161}},
    {{-48, -93}, {0, -105}, {9, -135}, {14, -161}},
    {{-66, -119}, {-20, -131}, {-11, -161}, {-6, -187}},
    {{-78, -140}, {-33, -152}, {-28, -182}, {-27, -208}},
    {{-88, -153}, {-45, -165}, {-45, -195}, {-49, -221}},
    {{-96, -162}, {-56, -174}, {-59, -204}, {-66, -230}},
};

// Folds files e-h onto d-a (file 4 to 3, file 7 to 0) so that four columns cover the whole rank.
constexpr int folded_file(int s) { return file_of(s) < 4 ? file_of(s) : 7 - file_of(s); }

// The fields are added, not OR-ed, so a negative half borrows one from the field above:
// pst_entry(0, 1, -1) is 65535, whose high half reads 0 and low half 0xffff.
constexpr int64_t pst_entry(int x, int mg, int eg) {
    return static_cast<int64_t>(x) * (int64_t{1} << 32) + static_cast<int64_t>(mg) * 65536 + eg;
}

constexpr Pair white_piece_value(const PieceRows& rows, int s) { return rows[7 - rank_of(s)][folded_file(s)]; }

// File weight of a pawn in the colour-complex counts (a 1, b 2, c 3, d 4, e 4, ...).
constexpr int pawn_file_weight(int s) { return folded_file(s) + 1; }

constexpr int64_t white_pawn_entry(int s) {
    int r = rank_of(s);
    if (r == 0 || r == 7) return 0;
    // The rows run from rank 7 down, so row 7 - r - 1 maps rank 2 (r = 1) to row 5 and rank 7 (r =
    // 6) to row 0.
    Pair v = PAWN_ROWS[7 - r - 1 + 0][folded_file(s)];
    // The file weight lands in one of four 5-bit fields of X. For example, a White d-file pawn on
    // a square whose LIGHT bit is clear adds 4 * 32 = 128, a count of 4 in the second field.
    int x = pawn_file_weight(s) * ((LIGHT & bit(s)) ? 1 : 32);
    return pst_entry(x, v.mg, v.eg);
}
constexpr int64_t black_pawn_entry(int s) {
    // r is Black's own rank, so board rank 7 (r = 1) reads row 5 like White's rank 2. mg and eg
    // are negated so that Black pawns lower the sum, while X still counts upward.
    int r = rank_of(s ^ 56);
    if (r == 0 || r == 7) return 0;
    Pair v = PAWN_ROWS[7 - r - 1][folded_file(s)];
    int x = pawn_file_weight(s) * ((LIGHT & bit(s)) ? 1024 : 32768);
    return pst_entry(x, -v.mg, -v.eg);
}

// Only rows 0 and 1 (white and black pawns) are filled here, at compile time. Rows 2 to 11 stay
// zero until init_piece_square_tables writes them.
constexpr std::array<std::array<int64_t, 64>, 12> pawn_rows_only() {
    std::array<std::array<int64_t, 64>, 12> t{};
    for (int s = 0; s < 64; ++s) {
        t[0][s] = white_pawn_entry(s);
        t[1][s] = black_pawn_entry(s);
    }
    return t;
}

constexpr const PieceRows* PIECE_ROWS[5] = {&KNIGHT_ROWS, &BISHOP_ROWS, &ROOK_ROWS, &QUEEN_ROWS, &KING_ROWS};

// ---- Endgame scale -------------------------------------------------------------------------

constexpr uint8_t scale_of_signature(uint32_t sig) {
    // The scale is read as x / 128. A zero signature means no bishop, queen, knight or rook on
    // either side, and it gets 192, the largest value returned.
    if (sig == 0) return 192;
    uint32_t bishops = sig & (SIG_WB_LIGHT | SIG_WB_DARK | SIG_BB_LIGHT | SIG_BB_DARK);
    uint32_t rest = sig & ~bishops;
    // Knight and rook counts are two-bit fields at shifts 6, 8, 10 and 12, so 1u << shift means
    // exactly one piece. Bishops and queens are single presence bits.
    constexpr uint32_t ONE_KNIGHT_EACH = (1u << SIG_WN_SHIFT) | (1u << SIG_BN_SHIFT);
    constexpr uint32_t ONE_ROOK_EACH = (1u << SIG_WR_SHIFT) | (1u << SIG_BR_SHIFT);
    constexpr uint32_t ONE_QUEEN_EACH = SIG_WQ | SIG_BQ;
    // Both tests need exactly one bishop bit per side; any other bishop pattern falls through to
    // 128. For example, SIG_WB_LIGHT | SIG_BB_DARK with no other piece gives 57.
    bool same_colour = bishops == (SIG_WB_LIGHT | SIG_BB_LIGHT) || bishops == (SIG_WB_DARK | SIG_BB_DARK);
    bool opposite_colour = bishops == (SIG_WB_LIGHT | SIG_BB_DARK) || bishops == (SIG_WB_DARK | SIG_BB_LIGHT);
    if (same_colour && rest == 0) return 140;
    if (bishops == 0 && rest == ONE_KNIGHT_EACH) return 140;
    if (opposite_colour) {
        if (rest == 0) return 57;
        if (rest == ONE_ROOK_EACH) return 102;
        if (rest == ONE_QUEEN_EACH || rest == ONE_KNIGHT_EACH) return 108;
        return 115;
    }
    if (bishops == 0 && rest == ONE_QUEEN_EACH) return 115;
    return 128;
}

constexpr std::array<uint8_t, SIGNATURE_COUNT> build_endgame_scale() {
    std::array<uint8_t, SIGNATURE_COUNT> t{};
    for (uint32_t sig = 0; sig < SIGNATURE_COUNT; ++sig) t[sig] = scale_of_signature(sig);
    return t;
}

// ---- King safety ---------------------------------------------------------------------------

// The built-in table. Between counters 42 and 86 the rule's double-precision product
// (i - 10) * 25 / 45 * i truncates to the same integer as the exact rational, so the compiled
// values are written with integer arithmetic; the start-up check recomputes them the other way.
constexpr std::array<PackedScore, KING_SAFETY_SIZE> build_king_safety_table() {
    std::array<PackedScore, KING_SAFETY_SIZE> t{};
    // Counters 10..54 fill indices 42..86, since the evaluation starts each counter at 32. For
    // example, i = 28 gives v = 18 * 25 * 28 / 45 = 280, stored as packed(168, 123). Indices 0..41
    // stay zero.
    for (int i = 10; i <= 54; ++i) {
        int v = (i - 10) * 25 * i / 45;
        t[i + 32] = packed(v * 60 / 100, v * 44 / 100);
    }
    // Indices 87..511 rise linearly from packed(825, 605) to packed(7185, 5269). Index 86 holds
    // packed(792, 580), so the step into this range is (33, 25).
    for (int k = 0; k <= 424; ++k) t[87 + k] = packed(825 + 15 * k, 605 + 11 * k);
    return t;
}

// ---- Knight-king proximity -----------------------------------------------------------------

constexpr int8_t PROXIMITY_BY_DISTANCE[5][5] = {
    {-1, 22, 29, 22, 0}, {22, 22, 23, 22, 0}, {22, 23, 29, 22, 0}, {22, 22, 22, 8, 0}, {8, 8, 0, 0, 0},
};

// Offsets are taken per axis. A king on an edge rank or file overrides some near offsets before
// the general table is read, and an offset over 4 on either axis adds 0. For example, king e1 with
// knight e2 (dx = 0, dy = 1 on the edge rank) gives 6 instead of the table's 22.
constexpr int8_t proximity(int king, int knight) {
    int dx = abs_int(file_of(king) - file_of(knight));
    int dy = abs_int(rank_of(king) - rank_of(knight));
    bool rank_edge = rank_of(king) == 0 || rank_of(king) == 7;
    bool file_edge = file_of(king) == 0 || file_of(king) == 7;
    if (rank_edge) {
        if (dx == 0 && dy == 1) return 6;
        if (dx == 2 && dy == 0) return 22;
        if (dx == 2 && dy == 1) return 8;
    }
    if (file_edge) {
        if (dx == 1 && dy == 0) return 6;
        if (dx == 1 && dy == 2) return 8;
    }
    if (rank_edge && file_edge && dx == 1 && dy == 1) return 6;
    if (dx > 4 || dy > 4) return 0;
    return PROXIMITY_BY_DISTANCE[dy][dx];
}

constexpr std::array<std::array<int8_t, 64>, 64> build_knight_king_proximity() {
    std::array<std::array<int8_t, 64>, 64> t{};
    for (int k = 0; k < 64; ++k)
        for (int n = 0; n < 64; ++n) t[k][n] = proximity(k, n);
    return t;
}

// ---- Square masks --------------------------------------------------------------------------

// Rank of a square counted from the colour's own side (0 = its first rank).
constexpr int relative_rank(int colour, int s) { return colour == 0 ? rank_of(s) : 7 - rank_of(s); }
constexpr int forward_step(int colour) { return colour == 0 ? 1 : -1; }

// Walks from the rank after s in the colour's direction to the edge, so s itself is excluded.
// White e2 gives e3 to e8, and a square on the colour's last rank gives 0.
constexpr uint64_t forward_file(int colour, int s) {
    uint64_t m = 0;
    for (int r = rank_of(s) + forward_step(colour); r >= 0 && r < 8; r += forward_step(colour))
        m |= bit(r * 8 + file_of(s));
    return m;
}
constexpr uint64_t forward_ranks(int colour, int s) {
    uint64_t m = 0;
    for (int r = rank_of(s) + forward_step(colour); r >= 0 && r < 8; r += forward_step(colour))
        m |= 0xffull << (8 * r);
    return m;
}
// Squares from which a pawn of `colour` attacks s: one rank behind s, on the files beside it.
constexpr uint64_t pawn_defenders(int colour, int s) {
    uint64_t m = 0;
    // r is one rank behind s from the colour's side. Off-board files are dropped, so an edge-file
    // square has one defender square and a square on the colour's first rank has none.
    int r = rank_of(s) - forward_step(colour);
    for (int df = -1; df <= 1; df += 2)
        if (on_board(file_of(s) + df, r)) m |= bit(r * 8 + file_of(s) + df);
    return m;
}
constexpr uint64_t race_square(int colour, int side_to_move, int s) {
    int rr = relative_rank(colour, s);
    if (rr == 0 || rr == 7) return 0;
    // Counts the pawn's moves to promotion, one fewer from the second rank because of the double
    // step: rr = 1 gives 5 and rr = 4 gives 3.
    int moves = 7 - rr - (rr == 1 ? 1 : 0);
    int reach = moves + (side_to_move != colour ? 1 : 0);  // the king's side moves first
    int promotion = (colour == 0 ? 7 : 0) * 8 + file_of(s);
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) {
        int d = max_int(abs_int(file_of(k) - file_of(promotion)), abs_int(rank_of(k) - rank_of(promotion)));
        // Keeps the king squares whose king-move distance to the promotion square exceeds reach.
        // For a White pawn on e5 with White to move, reach is 3, so a king on a8 (distance 4) is
        // kept and one on b8 (distance 3) is not.
        if (d > reach) m |= bit(k);
    }
    return m;
}
constexpr uint64_t race_support(int colour, int s) {
    int rr = relative_rank(colour, s);
    if (rr < 4 || rr > 6) return 0;
    int f = file_of(s);
    // On an edge file both bounds land on the single neighbouring file: an a-file pawn gets only
    // b, an h-file pawn only g.
    int lo = f == 0 ? 1 : f - 1, hi = f == 7 ? 6 : f + 1;
    if (f == 0) hi = 1;
    if (f == 7) lo = 6;
    uint64_t m = 0;
    // Relative rank 6 is always included, and rank 7 unless rr is 4. White e6 gives d7, e7, f7,
    // d8, e8 and f8; White a5 gives only b7.
    for (int r = 6; r <= (rr == 4 ? 6 : 7); ++r) {
        int board_rank = colour == 0 ? r : 7 - r;
        for (int ff = lo; ff <= hi; ++ff) m |= bit(board_rank * 8 + ff);
    }
    return m;
}
constexpr uint64_t trapped_rook(int colour, int king) {
    int flip = colour == 0 ? 0 : 56;
    // k is the king in the colour's own frame, so for Black the rank-1 squares below mean rank 8.
    // Kings on b1, c1, f1 and g1 (k = 1, 2, 5, 6) get masks; every other square gets 0.
    int k = king ^ flip;
    auto sq = [flip](int s) { return bit(s ^ flip); };
    if (k == 1 || k == 2) return sq(0) | sq(1) | sq(8);     // a1 b1 a2
    if (k == 5 || k == 6) return sq(6) | sq(7) | sq(15);    // g1 h1 h2
    return 0;
}

template <typename F>
constexpr SquareMasks build_masks(F f) {
    SquareMasks m{};
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) m[c][s] = f(c, s);
    return m;
}

constexpr std::array<SquareMasks, 2> build_race_squares() {
    std::array<SquareMasks, 2> m{};
    for (int c = 0; c < 2; ++c)
        for (int stm = 0; stm < 2; ++stm)
            for (int s = 0; s < 64; ++s) m[c][stm][s] = race_square(c, stm, s);
    return m;
}

}  // namespace

// Constant-initialised with the pawn rows. It is not const because init_piece_square_tables writes
// rows 2 to 11 at start-up.
constinit std::array<std::array<int64_t, 64>, 12> piece_square_table = pawn_rows_only();

void init_piece_square_tables() {
    for (int piece = 0; piece < 5; ++piece) {
        const PieceRows& rows = *PIECE_ROWS[piece];
        for (int s = 0; s < 64; ++s) {
            Pair w = white_piece_value(rows, s);
            // Black reads White's value on the rank-mirrored square and negates it: a black knight
            // on a8 (56) reads a1's {-782, -497} and stores pst_entry(0, 782, 497).
            Pair b = white_piece_value(rows, s ^ 56);
            piece_square_table[2 + 2 * piece][s] = pst_entry(0, w.mg, w.eg);
            piece_square_table[3 + 2 * piece][s] = pst_entry(0, -b.mg, -b.eg);
        }
    }
}

namespace {
// The piece rows must be in place before main; copying values executes no POPCNT.
[[maybe_unused]] const bool piece_square_tables_ready = (init_piece_square_tables(), true);
}  // namespace

constinit const std::array<uint8_t, SIGNATURE_COUNT> endgame_scale = build_endgame_scale();
constinit const std::array<PackedScore, KING_SAFETY_SIZE> king_safety_table = build_king_safety_table();
constinit const std::array<std::array<int8_t, 64>, 64> knight_king_proximity = build_knight_king_proximity();

// Rows follow PasserCondition order. evaluate_passers indexes the columns by the passer's 0-based
// rank minus 3, so the fourth rank is column 0.
constinit const std::array<std::array<PackedScore, 4>, 4> passer_terms = {{
    {packed(0, 11), packed(14, 36), packed(28, 71), packed(56, 120)},
    {packed(16, 34), packed(48, 103), packed(96, 207), packed(168, 343)},
    {packed(0, 11), packed(11, 33), packed(33, 66), packed(55, 110)},
    {packed(9, 30), packed(36, 88), packed(81, 176), packed(144, 295)},
}};

constinit const SquareMasks forward_file_mask = build_masks(forward_file);
constinit const SquareMasks forward_ranks_mask = build_masks(forward_ranks);
constinit const SquareMasks pawn_defender_mask = build_masks(pawn_defenders);
constinit const std::array<SquareMasks, 2> race_square_mask = build_race_squares();
constinit const SquareMasks race_support_mask = build_masks(race_support);
constinit const SquareMasks trapped_rook_mask = build_masks(trapped_rook);

PackedScore king_safety_rule(int index) {
    if (index >= 87) {
        int k = index - 87;
        return packed(825 + 15 * k, 605 + 11 * k);
    }
    // Below index 87 the counter is i = index - 32. Any i under 10, negative indices included,
    // gives 0 like the table's zeroed entries; a larger i uses the double-precision product,
    // truncated toward zero.
    int i = index - 32;
    if (i < 10) return 0;
    int t = static_cast<int>((i - 10) * 25.0 * (1.0 / 45) * i);
    return packed(t * 60 / 100, t * 44 / 100);
}

// Compares all KING_SAFETY_SIZE entries, so table must hold at least 512 values, and report must
// be callable whenever any entry differs. report receives the packed values in index order.
int compare_king_safety_table(const PackedScore* table, void (*report)(int index, int built_in, int computed)) {
    int differences = 0;
    for (int i = 0; i < KING_SAFETY_SIZE; ++i) {
        PackedScore computed = king_safety_rule(i);
        if (table[i] != computed) {
            ++differences;
            report(i, table[i], computed);
        }
    }
    return differences;
}
