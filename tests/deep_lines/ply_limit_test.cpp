// Every node search entered near the end of the ply stack: its own guard or its children's must
// stop the line before a record past the stack is touched (the sanitizer build sees any overrun),
// the board must come back unchanged, and no side may be called mated in a position with a
// perpetual check for the weaker side.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/deep_lines/node_kinds.h"

namespace {

// The queen side has a perpetual check (Qe8+ Kh7 Qh5+ Kg8 ...) and nothing more; the rook
// side mates at once if the checks stop. Each colour to move, each with and without check.
const KindPosition POSITIONS[] = {
    {"6k1/5pp1/8/8/8/8/rr2Q1PP/7K w - - 0 1", false},
    {"7k/RR2q1pp/8/8/8/8/5PP1/6K1 b - - 0 1", false},
    {"4Q1k1/5pp1/8/8/8/8/rr4PP/7K b - - 1 1", true},
    {"7k/RR4pp/8/8/8/8/5PP1/4q1K1 w - - 1 1", true},
};

// Ply indices of the node searched: both sides of the deep searches' own limit, the last plies
// below the hard limit, whose children meet the guard, and plies at and past it up to the last
// record, where a search must stop at once (one more ply would leave the stack). Odd: see
// setup_at_ply.
constexpr int PLIES[] = {MAX_PLY - 1,        MAX_PLY + 1,        HARD_PLY_LIMIT - 7, HARD_PLY_LIMIT - 3,
                         HARD_PLY_LIMIT - 1, HARD_PLY_LIMIT + 1, PLY_STACK_SIZE - 1};

TEST(PlyLimit, EveryNodeSearchStopsInsideThePlyStackWithoutAFalseMate) {
    for (const SearchKind& kind : SEARCH_KINDS) {
        for (const KindPosition& pos : POSITIONS) {
            if (pos.in_check != kind.in_check) continue;
            for (int ply : PLIES) {
                SCOPED_TRACE(::testing::Message() << kind.name << " at ply " << ply << ": " << pos.fen);
                PlyRecord* record = setup_at_ply(pos.fen, ply);
                ASSERT_NE(record, nullptr);
                const uint64_t key = position.key;
                const NodeSearch search = side_to_move_form(kind);
                for (int beta : {-50, 1, 50}) {
                    const int score = search(beta, kind.deep_depth, record);
                    EXPECT_LT(std::abs(score), MATE_THRESHOLD) << "beta " << beta;
                    EXPECT_EQ(position.key, key);
                }
            }
        }
    }
}

}  // namespace
