// A node at ply index p can be mated at ply p at the earliest and can mate at ply p + 1 at the
// earliest: its true score lies in [p - MATE_VALUE, MATE_VALUE - p - 1]. A fail-low below that
// range or a fail-high above it claims a mate that cannot exist; passed up the tree it turns a
// longer mate into a shorter one (a mate in 4 shown as a mate in 3) or a lost line into a mate.
// Windows at the edges of the range arise in every search that has already found a mate.
#include <gtest/gtest.h>

#include "tests/deep_lines/node_kinds.h"

namespace {

const KindPosition POSITIONS[] = {
    // After 1.Qf6 Qxf6 2.Bxf6 Kg6 3.Qxg7+ Kf5 of a mate-in-4 line: Qg5 mates, Rf1+ lets the king go.
    {"8/6Q1/4pB2/5k1p/pp4b1/3P3P/PP6/K3R3 w - - 0 3", false},
    // ... and after 4.Rf1+: evasions exist, most of them hopeless, none mated at once.
    {"8/6Q1/4pB2/5k1p/pp4b1/3P3P/PP6/K4R2 b - - 1 3", true},
    {"6k1/5pp1/8/8/8/8/rr2Q1PP/7K w - - 0 1", false},
    {"7k/RR2q1pp/8/8/8/8/5PP1/6K1 b - - 0 1", false},
    {"4Q1k1/5pp1/8/8/8/8/rr4PP/7K b - - 1 1", true},
    {"7k/RR4pp/8/8/8/8/5PP1/4q1K1 w - - 1 1", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    // A lone king with few moves, each losing to the queen, and the same side one move earlier.
    {"8/8/1Q6/8/k7/5K2/8/8 b - - 0 1", false},
    {"8/8/1r6/2Q5/k7/5K2/8/8 w - - 0 1", false},
};

TEST(MateRange, NoNodeSearchClaimsAMateOutsideTheReachOfItsPly) {
    for (const SearchKind& kind : SEARCH_KINDS) {
        for (const KindPosition& pos : POSITIONS) {
            if (pos.in_check != kind.in_check) continue;
            for (int ply : {1, 3, 9}) {
                const int floor = ply - MATE_VALUE, ceiling = MATE_VALUE - ply - 1;
                for (int beta : {floor - 1, floor, floor + 1, floor + 3, ceiling - 1, ceiling, ceiling + 1, ceiling + 2}) {
                    SCOPED_TRACE(::testing::Message() << kind.name << " at ply " << ply << ", beta " << beta << ": "
                                                      << pos.fen);
                    PlyRecord* record = setup_at_ply(pos.fen, ply);
                    ASSERT_NE(record, nullptr);
                    const int score = side_to_move_form(kind)(beta, kind.depth, record);
                    if (score < beta) {
                        EXPECT_GE(score, floor) << "a fail-low that says the side is mated before this ply";
                    } else {
                        EXPECT_LE(score, ceiling) << "a fail-high that says the side mates before the next ply";
                    }
                }
            }
        }
    }
}

}  // namespace
