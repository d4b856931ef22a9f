// Pawn structure and king shelter: printed values and the terms that are easy to get backwards.
#include <gtest/gtest.h>

#include "eval/pawn_eval.h"
#include "position/attacks.h"
#include "eval_fixture.h"

namespace {

PawnHashEntry entry_of(const char* fen) {
    PawnHashEntry e{};
    EXPECT_TRUE(load_fen(fen)) << fen;
    compute_pawn_entry(&e);
    return e;
}

int mg(PackedScore p) { return packed_mg(PACKED_BIAS + static_cast<uint32_t>(p)); }
int eg(PackedScore p) { return packed_eg(PACKED_BIAS + static_cast<uint32_t>(p)); }

TEST(PawnTables, KingPawnDistanceAndShelterPatterns) {
    // [pawn][king]: larger of g(dx) and, by rank, g behind the pawn / h in front of it.
    EXPECT_EQ(king_pawn_distance[12][4], 12);   // pawn e2, king e1: behind, g(1)
    EXPECT_EQ(king_pawn_distance[12][20], 6);   // king e3, in front: h(1)
    EXPECT_EQ(king_pawn_distance[12][60], 25);  // king e8: h(6)
    EXPECT_EQ(king_pawn_distance[12][15], 33);  // king h2: g(3)
    EXPECT_EQ(king_pawn_distance[28][4], 33);   // pawn e4, king e1: three ranks behind, g(3)
    EXPECT_EQ(shelter_table[0], packed(1150, 0));
    EXPECT_EQ(shelter_table[7], packed(130, 210));
    EXPECT_EQ(shelter_table[1 | 16 | 256], packed(1150 - 300 - 440 - 100, 0));
    EXPECT_EQ(shelter_table[1 | 8], packed(1150 - 300, 0));  // the nearest pawn of a file counts
    EXPECT_EQ(storm_table[0], 0);
    EXPECT_EQ(storm_table[1 | 16 | 256], packed(350 + 150 + 70, 0));
    EXPECT_EQ(storm_table[64 | 16], packed(40 + 150, 0));
    EXPECT_EQ(storm_table[64 | 8], packed(100, 0));  // the nearest enemy pawn of a file counts
}

TEST(KingShelter, PrintedCases) {
    struct Case {
        const char* fen;
        int white_mg, white_eg;
    } cases[] = {
        // g1 behind f2 g2 h2, Black pawns far up the files: table (130, 210) + diagonal f2 (10, 0).
        {"4k3/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 140, 210},
        // e1 with a castling right: half of (130, 210), plus 35 for each of the d- and e-files
        // without a Black pawn, plus 10 for the diagonal d2 c3 b4 holding only d2.
        {"4k3/8/8/8/8/8/3PPP2/4K2R w K - 0 1", 65 + 70 + 10, 105},
        // Without the right: the whole sum and 70 per open file.
        {"4k3/8/8/8/8/8/3PPP2/4K2R w - - 0 1", 130 + 140 + 10, 210},
        // a1 with no pawns at all: 1150, open a/b/c (70 + 70 + 50), empty diagonal b2.. (40).
        {"4k3/8/8/8/8/8/8/K7 w - - 0 1", 1150 + 190 + 40, 0},
        // Storm: Black pawns on g3 (third rank, second file) and h4 (fourth rank, first file);
        // f2 the only shelter pawn (third file); only the f-file is free of Black pawns.
        {"4k3/8/8/8/7p/6p1/5P2/6K1 w - - 0 1", 1150 - 300 + 540 + 100 + 50 + 10, 0},
    };
    for (const Case& c : cases) {
        PawnHashEntry e = entry_of(c.fen);
        EXPECT_EQ(mg(e.shelter_w), c.white_mg) << c.fen;
        EXPECT_EQ(eg(e.shelter_w), c.white_eg) << c.fen;
        PawnHashEntry f = entry_of(colour_flipped(c.fen).c_str());
        EXPECT_EQ(f.shelter_b, e.shelter_w) << c.fen;
    }
}

TEST(PawnStructure, NoPawnsScoresNothing) {
    EXPECT_EQ(entry_of("7k/8/8/8/8/8/8/K7 w - - 0 1").pawn_score, 0);
    EXPECT_EQ(entry_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1").passed_pawns, 0u);
}

// White's bishop pair against Black pawns on dark squares only (a7, c7: weights 1 + 3).
TEST(PawnStructure, BishopPairAgainstPawnColours) {
    PawnHashEntry with_pair = entry_of("4k3/p1p5/8/8/8/8/8/2B1KB2 w - - 0 1");
    PawnHashEntry without = entry_of("4k3/p1p5/8/8/8/8/8/4K3 w - - 0 1");
    // (2, 2) x (0 - 2 bishops) x 4 weighted pawns, and the pair's (2, 2) x |0 - 4|.
    EXPECT_EQ(with_pair.pawn_score - without.pawn_score, packed(-16 - 8, -16 - 8));
}

uint64_t squares(std::initializer_list<const char*> names) {
    uint64_t m = 0;
    for (const char* n : names) m |= square_bit((n[1] - '1') * 8 + (n[0] - 'a'));
    return m;
}

TEST(PawnStructure, PassedPawnsAndAttackSpans) {
    PawnHashEntry e = entry_of("4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.passed_pawns, squares({"d5", "e5"}));
    // d5 is blocked on its file by d7, a2 has b4 among its sentries: neither is passed. d5's span
    // ends on d7's rank; a2's ends below b4's rank (two ranks ahead of it); mirrored for Black.
    e = entry_of("4k3/3p4/8/3P4/1p6/8/P7/4K3 w - - 0 1");
    EXPECT_EQ(e.passed_pawns, 0u);
    EXPECT_EQ(e.attack_span_w, squares({"b3", "c6", "c7", "e6", "e7"}));
    EXPECT_EQ(e.attack_span_b, squares({"c6", "c5", "e6", "e5", "a3", "c3"}));
    // Strong squares: supported by a pawn, out of reach of every enemy pawn.
    e = entry_of("4k3/8/8/8/3P4/2P5/8/4K3 w - - 0 1");
    EXPECT_EQ(e.strong_squares_w, squares({"d4"}));  // c5 and e5 have one supporter only
}

// Middlegame pawn scores worked by hand (king distances and the closest-king term are endgame
// only, the kings stand on one half).
//  1. W d3 e4 / B d5: d3 neither backward (e4 stands diagonally in front) nor isolated: 0; e4 is
//     defended (9) and a candidate: half of (72), (10) one side clear, (10) defended = 55;
//     d5 blocked and isolated: -(42) for Black. 0 + 55 + 42 = 97.
//  2. W c3 d2 / B d5 e4: d2 backward (e4 attacks d3): -39; c3 defended (6) and a candidate
//     (9 + 0 + 0) = 15; d5 backward (c3 attacks d4): +39 for White; e4 defended (11) and a
//     candidate: 90 + 10 + 20: -131 for White. -39 + 15 + 39 - 131 = -116.
TEST(PawnStructure, MiddlegameScoresWorkedByHand) {
    struct Case {
        const char* fen;
        int mg;
    } cases[] = {
        {"4k3/8/8/3p4/4P3/3P4/8/4K3 w - - 0 1", 97},
        {"4k3/8/8/3p4/4p3/2P5/3P4/4K3 w - - 0 1", -116},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mg(entry_of(c.fen).pawn_score), c.mg) << c.fen;
        EXPECT_EQ(mg(entry_of(colour_flipped(c.fen).c_str()).pawn_score), -c.mg) << c.fen;
    }
}

// The connected pair's bonus is counted once: the pair's middlegame score is the two single
// pawns' scores plus exactly the terms that depend on the neighbour.
TEST(PawnStructure, ConnectedPassersCountOnce) {
    PawnHashEntry pair = entry_of("4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1");
    PawnHashEntry d_only = entry_of("4k3/8/8/3P4/8/8/8/4K3 w - - 0 1");
    PawnHashEntry e_only = entry_of("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
    // Neighbour terms: side by side (2 x 5 + 3 = 13) twice, no isolated penalty (178) for either,
    // and the connected values (50 + 50) of both fifth-rank pawns once.
    EXPECT_EQ(mg(pair.pawn_score), mg(d_only.pawn_score) + mg(e_only.pawn_score) + 2 * 13 + 2 * 178 + 100);
}

// A pawn's way from a king is longer when a square strictly between them on their line is next to
// the other king. The set form agrees with that walk for every pair of kings and every square,
// including the knight steps and far squares, which have no line to the king.
TEST(PawnTables, BlockedKingPathsFollowTheSquaresBetween) {
    for (int king = 0; king < 64; ++king)
        for (int other = 0; other < 64; ++other) {
            if (other == king) continue;
            uint64_t expected = 0;
            for (int s = 0; s < 64; ++s) {
                const uint64_t strictly_between = between_mask[king][s] & ~square_bit(s);
                if (s != king && (strictly_between & king_attacks[other])) expected |= square_bit(s);
            }
            ASSERT_EQ(blocked_king_paths(king, other), expected) << king << " " << other;
        }
}

}  // namespace
