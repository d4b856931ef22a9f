// Every node search entered near the end of the ply stack: its own guard or its children's must
// stop the line before a record past the stack is touched (the sanitizer build sees any overrun),
// the board must come back unchanged, and no side may be called mated in a position with a
// perpetual check for the weaker side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "position/position.h"
#include "search/node_searches.h"
#include "search/pv_search.h"
#include "search/qsearch.h"
#include "tests/nodes/node_fixture.h"

namespace {

using NodeSearch = int (*)(int beta, int depth, PlyRecord* record);

struct SearchKind {
    const char* name;
    bool in_check;  // entered only with the side to move in check (or only without)
    int depth;      // half plies, inside the kind's band: enough to reach the guard from the plies below
    NodeSearch white, black;
};

const SearchKind KINDS[] = {
    {"pv", false, 20, [](int b, int d, PlyRecord* r) { return search_pv_w(b - 1, b, d, 0, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_pv_b(b - 1, b, d, 0, r, 0); }},
    {"pv in check", true, 20, [](int b, int d, PlyRecord* r) { return search_pv_w(b - 1, b, d, 1, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_pv_b(b - 1, b, d, 1, r, 0); }},
    {"rescout", false, 20, [](int b, int d, PlyRecord* r) { return search_rescout_w(b, d, 0, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_rescout_b(b, d, 0, r, 0); }},
    {"rescout in check", true, 20, [](int b, int d, PlyRecord* r) { return search_rescout_w(b, d, 1, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_rescout_b(b, d, 1, r, 0); }},
    {"scout", false, 11, [](int b, int d, PlyRecord* r) { return search_scout_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"scout deep", false, 20,
     [](int b, int d, PlyRecord* r) { return search_scout_deep_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_deep_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"scout shallow", false, 5, [](int b, int d, PlyRecord* r) { return search_scout_shallow_w(b, d, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_shallow_b(b, d, r, 0); }},
    {"check", true, 20, [](int b, int d, PlyRecord* r) { return search_check_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_check_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"check shallow", true, 5, [](int b, int d, PlyRecord* r) { return search_check_shallow_w(b, d, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_check_shallow_b(b, d, r, 0); }},
    {"quiescence", false, 0, [](int b, int d, PlyRecord* r) { return qsearch_w(b, d, r); },
     [](int b, int d, PlyRecord* r) { return qsearch_b(b, d, r); }},
    {"quiescence in check", true, 0, [](int b, int d, PlyRecord* r) { return qsearch_check_w(b, d, r); },
     [](int b, int d, PlyRecord* r) { return qsearch_check_b(b, d, r); }},
};

// The queen side has a perpetual check (Qe8+ Kh7 Qh5+ Kg8 ...) and nothing more; the rook
// side mates at once if the checks stop. Each colour to move, each with and without check.
struct DeepLinePosition {
    const char* fen;
    bool in_check;
};
const DeepLinePosition POSITIONS[] = {
    {"6k1/5pp1/8/8/8/8/rr2Q1PP/7K w - - 0 1", false},
    {"7k/RR2q1pp/8/8/8/8/5PP1/6K1 b - - 0 1", false},
    {"4Q1k1/5pp1/8/8/8/8/rr4PP/7K b - - 1 1", true},
    {"7k/RR4pp/8/8/8/8/5PP1/4q1K1 w - - 1 1", true},
};

// Ply indices of the node searched: both sides of the deep searches' own limit, the last plies
// below the hard limit, whose children meet the guard, and plies at and past it up to the last
// record, where a search must stop at once (one more ply would leave the stack). Odd, so that
// the record's side is the side to move of the position (the fixture presets entry 1 so).
constexpr int PLIES[] = {MAX_PLY - 1,        MAX_PLY + 1,        HARD_PLY_LIMIT - 7, HARD_PLY_LIMIT - 3,
                         HARD_PLY_LIMIT - 1, HARD_PLY_LIMIT + 1, PLY_STACK_SIZE - 1};

// Prepares the position and moves the fixture's root record to ply index `ply`.
PlyRecord* setup_at_ply(const char* fen, int ply) {
    PlyRecord* root = node_search_setup(fen);
    if (!root) return nullptr;
    PlyRecord* record = &ply_stack[ply];
    std::memcpy(static_cast<void*>(record), root, sizeof(PlyRecord));
    return record;
}

TEST(PlyLimit, EveryNodeSearchStopsInsideThePlyStackWithoutAFalseMate) {
    for (const SearchKind& kind : KINDS) {
        for (const DeepLinePosition& pos : POSITIONS) {
            if (pos.in_check != kind.in_check) continue;
            for (int ply : PLIES) {
                SCOPED_TRACE(::testing::Message() << kind.name << " at ply " << ply << ": " << pos.fen);
                PlyRecord* record = setup_at_ply(pos.fen, ply);
                ASSERT_NE(record, nullptr);
                const uint64_t key = position.key;
                const NodeSearch search = side_to_move == WHITE ? kind.white : kind.black;
                for (int beta : {-50, 1, 50}) {
                    const int score = search(beta, kind.depth, record);
                    EXPECT_LT(std::abs(score), MATE_THRESHOLD) << "beta " << beta;
                    EXPECT_EQ(position.key, key);
                }
            }
        }
    }
}

}  // namespace
