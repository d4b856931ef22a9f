/*
 * Checks the search's phase-dependent settings. select_phase_masks_for(p) refills global margins,
 * origin masks and per-square target tables from a material count p, and select_phase_masks does
 * the same for the board that parse_fen loaded. Each test calls a selector first and only then
 * reads the globals, so every value it sees comes from the latest selection. Margins are checked
 * at their opening end (p = 24), their endgame end (p = 0) and blends in between. Masks and target
 * tables are checked per bracket (below 6, 12, 18 and from 18) against literal bitboards, plain
 * knight and king moves, and their black mirrors.
 */
#include "search/phase_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "position/fen.h"

namespace {

// Square index as rank * 8 + file, so "e2" gives 1 * 8 + 4 = 12; the name must hold a file letter
// then a rank digit.
int sq(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

uint64_t squares(std::initializer_list<const char*> names) {
    // OR of one bit per name, so squares({"b3", "c2"}) sets bits 17 and 10; a repeated name sets
    // its bit only once.
    uint64_t set = 0;
    for (const char* n : names) set |= 1ull << sq(n);
    return set;
}

// Eight bytes, ranks 1 to 8, bit f of a byte = file a + f.
uint64_t rank_bytes(std::initializer_list<unsigned> bytes) {
    uint64_t set = 0;
    int rank = 0;
    // Each byte is shifted by 8 times its position, so rank_bytes({0, 0xff}) is the whole second
    // rank, bits 8-15.
    for (unsigned b : bytes) set |= uint64_t(b) << (8 * rank++);
    return set;
}

// The expected values fit endgame + (opening - endgame) * p / 24, truncated: at p = 2, delta_pawn
// is 180 - 40 * 2 / 24 = 176.67, giving 176; at p = 28, 140 - 40 * 4 / 24 = 133.3 gives 133.
TEST(PhaseSettings, MarginsBlendWithDoubleRoundingAtThePrintedMaterialCounts) {
    struct Case {
        int p;
        int delta_pawn, delta_rook, quiet_1_3, filter, check_margin;
    } cases[] = {
        {24, 140, 656, 66, 70, 16},   // initial material: opening values
        {0, 180, 956, 90, 50, 24},    // kings and pawns: endgame values
        {12, 160, 806, 78, 60, 20},   // the mean, truncated
        {2, 176, 930, 88, 51, 23},    // 931 exactly, but the double blend lands just below
        {28, 133, 606, 62, 73, 14},   // an extra queen extrapolates beyond the opening values
    };
    for (const Case& c : cases) {
        // The selector runs before every read, so each case sees only its own material count.
        select_phase_masks_for(c.p);
        SCOPED_TRACE(c.p);
        EXPECT_EQ(qsearch_delta_pawn, c.delta_pawn);
        EXPECT_EQ(qsearch_delta_rook, c.delta_rook);
        EXPECT_EQ(quiet_move_margin[1][3], c.quiet_1_3);
        EXPECT_EQ(shallow_quiet_filter_margin, c.filter);
        EXPECT_EQ(qsearch_check_margin, c.check_margin);
    }
}

// Pins both ends of each blend exactly, with no rounding left over; shallow_quiet_filter_margin is
// the one pair whose opening value exceeds its endgame value.
TEST(PhaseSettings, EveryMarginTakesItsOpeningAndEndgameValue) {
    struct Pair { const int* setting; int opening, endgame; } pairs[] = {
        {&qsearch_delta_pawn, 140, 180}, {&qsearch_delta_minor, 422, 585}, {&qsearch_delta_rook, 656, 956},
        {&qsearch_lazy_low, 121, 163}, {&qsearch_lazy_high, 141, 189}, {&qsearch_check_margin, 16, 24},
        {&scout_lazy_low, 161, 215}, {&scout_lazy_high, 161, 215}, {&shallow_lazy_low, 161, 215},
        {&shallow_lazy_high, 141, 189}, {&shallow_static_cut_margin, 45, 72},
        {&shallow_static_cut_margin_deep, 127, 186}, {&threat_margin_pawn, 70, 125},
        {&threat_margin_minor, 300, 375}, {&threat_margin_major, 450, 675}, {&shallow_futility_margin, 98, 141},
        {&shallow_capture_margin, 122, 159}, {&shallow_pawn_capture_margin, 188, 271},
        {&shallow_quiet_filter_margin, 70, 50},
    };
    // Indexed [r][i] like the global two-dimensional margins; the leading zeros and the 15000 and
    // 16000 entries are the same in both phases.
    const int quiet_open[2][10] = {{0, 0, 0, 118, 178, 220, 15000, 16000, 16000, 16000},
                                   {0, 0, 0, 66, 131, 220, 258, 384, 469, 16000}};
    const int quiet_end[2][10] = {{0, 0, 0, 157, 244, 303, 15000, 16000, 16000, 16000},
                                  {0, 0, 0, 90, 175, 303, 361, 531, 648, 16000}};
    const int pawn_open[2][10] = {{0, 0, 0, 211, 253, 295, 16000, 16000, 16000, 16000},
                                  {0, 0, 0, 197, 239, 281, 16000, 16000, 16000, 16000}};
    const int pawn_end[2][10] = {{0, 0, 0, 308, 372, 430, 16000, 16000, 16000, 16000},
                                 {0, 0, 0, 292, 356, 414, 16000, 16000, 16000, 16000}};
    // Only 24 is nonzero here, so the ternaries pick the opening tables at 24 and the endgame
    // tables at 0.
    for (int p : {24, 0}) {
        select_phase_masks_for(p);
        for (const Pair& pair : pairs) EXPECT_EQ(*pair.setting, p ? pair.opening : pair.endgame) << p;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ(quiet_move_margin[r][i], p ? quiet_open[r][i] : quiet_end[r][i]) << r << i;
                EXPECT_EQ(pawn_capture_margin[r][i], p ? pawn_open[r][i] : pawn_end[r][i]) << r << i;
            }
    }
}

// In every bracket the black masks are the white ones with the rank order reversed: knight_b's
// byte list is knight_w's read backwards, and likewise for the pawns.
TEST(PhaseSettings, OriginMasksByBracketAndTheirBlackMirrors) {
    struct Masks {
        uint64_t knight_w, knight_b, pawn_w, pawn_b;
    };
    const Masks below_6 = {rank_bytes({0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xc3, 0xff}),
                           rank_bytes({0xff, 0xc3, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}),
                           rank_bytes({0, 0, 0, 0xff, 0xff, 0xff, 0, 0}), rank_bytes({0, 0, 0xff, 0xff, 0xff, 0, 0, 0})};
    const Masks below_12 = {rank_bytes({0xff, 0xc3, 0xe7, 0xc3, 0x81, 0x81, 0xe7, 0xff}),
                            rank_bytes({0xff, 0xe7, 0x81, 0x81, 0xc3, 0xe7, 0xc3, 0xff}),
                            rank_bytes({0, 0, 0, 0xff, 0xff, 0xff, 0, 0}), rank_bytes({0, 0, 0xff, 0xff, 0xff, 0, 0, 0})};
    const Masks below_18 = {rank_bytes({0xff, 0xff, 0xff, 0xff, 0xc3, 0xc3, 0xe7, 0xff}),
                            rank_bytes({0xff, 0xe7, 0xc3, 0xc3, 0xff, 0xff, 0xff, 0xff}),
                            rank_bytes({0, 0, 0, 0x18, 0xff, 0xff, 0, 0}), rank_bytes({0, 0, 0xff, 0xff, 0x18, 0, 0, 0})};
    const Masks from_18 = {rank_bytes({0xc3, 0xe7, 0xff, 0xff, 0xe7, 0x42, 0xe7, 0xff}),
                           rank_bytes({0xff, 0xe7, 0x42, 0xe7, 0xff, 0xff, 0xe7, 0xc3}),
                           rank_bytes({0, 0, 0, 0, 0x3c, 0xff, 0, 0}), rank_bytes({0, 0, 0xff, 0x3c, 0, 0, 0, 0})};
    struct Case {
        int p;
        const Masks& want;
    } cases[] = {{0, below_6},   {5, below_6},   {6, below_12},  {11, below_12},
                 {12, below_18}, {17, below_18}, {18, from_18},  {40, from_18}};
    for (const Case& c : cases) {
        select_phase_masks_for(c.p);
        EXPECT_EQ(knight_origins_filtered_w, c.want.knight_w) << c.p;
        EXPECT_EQ(knight_origins_filtered_b, c.want.knight_b) << c.p;
        EXPECT_EQ(pawn_origins_filtered_w, c.want.pawn_w) << c.p;
        EXPECT_EQ(pawn_origins_filtered_b, c.want.pawn_b) << c.p;
    }
}

// Cases three and four differ only by the black rook, and their counts by 9 - 7 = 2. delta_pawn
// follows the same blend, e.g. p = 7 gives 180 - 40 * 7 / 24 = 168.3, so 168.
TEST(PhaseSettings, MaterialPhaseFromThePositionOnTheBoard) {
    struct Case { const char* fen; int p, phase, delta_pawn; } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 24, 3, 140},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, 0, 180},
        {"r3k3/8/8/8/8/8/8/R2QK1N1 w - - 0 1", 9, 1, 165},
        {"4k3/8/8/8/8/8/8/RN1QK3 b - - 0 1", 7, 1, 168},
        {"rn1qk3/8/8/8/8/8/8/RN1QK3 w - - 0 1", 14, 2, 156},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(parse_fen(c.fen)) << c.fen;
        EXPECT_EQ(phase_material(), c.p) << c.fen;
        select_phase_masks();
        EXPECT_EQ(material_phase, c.phase) << c.fen;
        EXPECT_EQ(qsearch_delta_pawn, c.delta_pawn) << c.fen;
    }
    // material_phase is a bracket number 0-3 whose edges, 6, 12 and 18, match those of the origin
    // masks.
    for (int p : {5, 6, 11, 12, 17, 18, 28, 60}) {
        select_phase_masks_for(p);
        EXPECT_EQ(material_phase, p < 6 ? 0 : p < 12 ? 1 : p < 18 ? 2 : 3) << p;
    }
}

struct Row {
    int p;  // a material count inside the variant's bracket
    // The address is taken when rows is built, before any selection; the check relies on it
    // showing whatever the latest select_phase_masks_for left there.
    const uint64_t* table;
    const char* from;
    uint64_t to;
};

// Rows for the same square at different counts show what a bracket changes: at p = 11 the knight
// on e2 also keeps c1, which p = 12 drops.
TEST(PhaseSettings, TargetTablesHoldEveryPrintedRow) {
    const Row rows[] = {
        {12, knight_targets_by_gain_w, "a1", squares({"b3", "c2"})},
        {12, knight_targets_by_gain_w, "b1", squares({"a3", "c3", "d2"})},
        {12, knight_targets_by_gain_w, "e2", squares({"c3", "g3", "d4", "f4"})},
        {24, knight_targets_by_gain_w, "d4", squares({"f3", "b5", "f5", "c6", "e6"})},
        {24, knight_targets_by_gain_w, "e5", squares({"c4", "c6", "g6", "d7"})},
        {11, knight_targets_by_gain_w, "a1", squares({"b3", "c2"})},
        {11, knight_targets_by_gain_w, "e2", squares({"c1", "c3", "g3", "d4", "f4"})},
        {0, knight_targets_by_gain_w, "e5", squares({"d3", "c4", "c6"})},
        {18, knight_targets_filtered_w, "a1", squares({"b3"})},
        {18, knight_targets_filtered_w, "b1", squares({"c3"})},
        {24, knight_targets_filtered_w, "e1", 0},
        {24, knight_targets_filtered_w, "d4", squares({"c6", "e6", "f5"})},
        {24, knight_targets_filtered_w, "g8", squares({"e7", "f6"})},
        {5, knight_targets_filtered_w, "a1", squares({"b3", "c2"})},
        {5, knight_targets_filtered_w, "b1", 0},
        {0, knight_targets_filtered_w, "g8", squares({"f6"})},
        {0, knight_targets_filtered_w, "h8", squares({"f7", "g6"})},
        {18, king_targets_filtered_w, "e1", squares({"f2"})},
        {18, king_targets_filtered_w, "e2", squares({"f1", "f2", "f3"})},
        {30, king_targets_filtered_w, "d4", squares({"c3", "d3", "e3", "c4", "c5"})},
        {0, king_targets_filtered_w, "a1", squares({"b1", "a2", "b2"})},
        {0, king_targets_filtered_w, "e1", squares({"d1", "d2", "e2", "f2"})},
        {0, king_targets_filtered_w, "c2", squares({"b3", "c3", "d3"})},
        {5, king_targets_filtered_w, "e2", squares({"d3", "e3", "f3"})},
        {5, king_targets_filtered_w, "d4", 0},
        {5, king_targets_filtered_w, "e8", squares({"d7", "e7"})},
    };
    for (const Row& r : rows) {
        select_phase_masks_for(r.p);
        EXPECT_EQ(r.table[sq(r.from)], r.to) << "P " << r.p << " from " << r.from;
    }
}

uint64_t knight_moves(int s) {
    uint64_t set = 0;
    for (int to = 0; to < 64; ++to) {
        int df = std::abs((to & 7) - (s & 7)), dr = std::abs((to >> 3) - (s >> 3));
        // A file and rank distance of 1 and 2 in either order is the only way the product is 2, so
        // from a1 this gives b3 and c2.
        if (df * dr == 2) set |= 1ull << to;
    }
    return set;
}

uint64_t king_moves(int s) {
    uint64_t set = 0;
    for (int to = 0; to < 64; ++to) {
        int df = std::abs((to & 7) - (s & 7)), dr = std::abs((to >> 3) - (s >> 3));
        // Every square one step away in any direction, s itself excluded: three from a corner,
        // eight from an inner square.
        if (to != s && df <= 1 && dr <= 1) set |= 1ull << to;
    }
    return set;
}

// Flips a bitboard top to bottom: s ^ 56 turns rank r into rank 7 - r and keeps the file, so a1
// (0) becomes a8 (56).
uint64_t mirror(uint64_t set) {
    uint64_t m = 0;
    for (int s = 0; s < 64; ++s)
        if (set >> s & 1) m |= 1ull << (s ^ 56);
    return m;
}

// Targets may drop squares but never add one the piece cannot reach, and each black entry at the
// mirrored square must equal the mirrored white entry; the counts cover both sides of every
// bracket edge.
TEST(PhaseSettings, TargetsArePieceMovesAndBlackMirrorsWhiteInEveryBracket) {
    for (int p : {0, 5, 6, 11, 12, 17, 18, 24, 40}) {
        select_phase_masks_for(p);
        for (int s = 0; s < 64; ++s) {
            SCOPED_TRACE(testing::Message() << "P " << p << " square " << s);
            EXPECT_EQ(knight_targets_by_gain_w[s] & ~knight_moves(s), 0u);
            EXPECT_EQ(knight_targets_filtered_w[s] & ~knight_moves(s), 0u);
            EXPECT_EQ(king_targets_filtered_w[s] & ~king_moves(s), 0u);
            EXPECT_EQ(knight_targets_by_gain_b[s ^ 56], mirror(knight_targets_by_gain_w[s]));
            EXPECT_EQ(knight_targets_filtered_b[s ^ 56], mirror(knight_targets_filtered_w[s]));
            EXPECT_EQ(king_targets_filtered_b[s ^ 56], mirror(king_targets_filtered_w[s]));
        }
    }
}

int total_targets(const uint64_t* table) {
    int n = 0;
    // __builtin_popcountll is the GCC and Clang bit count, summed over all 64 entries.
    for (int s = 0; s < 64; ++s) n += __builtin_popcountll(table[s]);
    return n;
}

TEST(PhaseSettings, LessMaterialKeepsFewerKnightTargets) {
    int by_gain[2], filtered[4];
    // Each bracket is sampled at its lowest count.
    const int p_of_bracket[4] = {0, 6, 12, 18};
    for (int b = 0; b < 4; ++b) {
        select_phase_masks_for(p_of_bracket[b]);
        filtered[b] = total_targets(knight_targets_filtered_w);
        // by_gain is compared only between the 6-11 and 12-17 brackets, stored at b - 1; the
        // filtered totals must grow strictly from one bracket to the next.
        if (b == 1 || b == 2) by_gain[b - 1] = total_targets(knight_targets_by_gain_w);
    }
    EXPECT_LT(by_gain[0], by_gain[1]);
    EXPECT_LT(filtered[0], filtered[1]);
    EXPECT_LT(filtered[1], filtered[2]);
    EXPECT_LT(filtered[2], filtered[3]);
}

}  // namespace
