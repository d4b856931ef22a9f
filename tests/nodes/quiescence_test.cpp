// The zero-window quiescence search's static score, taken from the evaluation cache or from the
// lazy estimate: like the full evaluation, it stays inside the non-mate range.
#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "position/move.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/qsearch.h"
#include "tests/nodes/node_fixture.h"

namespace {

// The parent's positional part (or a cache entry) can lie far from the node's material: a
// promotion adds a queen to the estimate, and an entry written under other piece adjustments
// keeps its old positional part. Either one beyond the limit must not become a stand-pat score
// that reads as a mate.
TEST(QuiescenceStaticScore, CachedAndEstimatedScoresStayInsideTheNonMateRange) {
    struct Case {
        const char* fen;
        bool cached;  // the score comes from a cache entry, else from the estimate
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fen << (c.cached ? " from the cache" : " from the estimate"));
        ASSERT_NE(node_search_setup(c.fen), nullptr);
        PlyRecord* node = node_at(2);
        PlyRecord* parent = node - 1;
        const int toward_mover = side_to_move == WHITE ? 1 : -1;  // positional parts are White's view
        parent->move = make_square_move(4, 12);
        parent->estimated = 0;
        parent->positional = toward_mover * 9000;
        clear_hash_table();  // the fixture's evaluation of the root filled the position's slot
        if (c.cached) store_eval_cache(position.key, side_to_move, toward_mover * 9000);
        const int beta = EVAL_LIMIT + 100;
        const int score = side_to_move == WHITE ? qsearch_w(beta, 0, node) : qsearch_b(beta, 0, node);
        EXPECT_LE(node->static_eval, EVAL_LIMIT);
        EXPECT_LT(score, MATE_THRESHOLD);
    }
}

}  // namespace
