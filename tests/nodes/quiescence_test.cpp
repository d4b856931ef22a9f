// The zero-window quiescence search's static score, taken from the evaluation cache, from the
// lazy estimate or from the evaluation: where it comes from and what it leaves in the cache.
#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "position/move.h"
#include "position/position.h"
#include "search/gain_tables.h"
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

// Where the estimate will not do, the evaluation runs before the node's hash words are read. It
// must leave the evaluation cache as the lazy step would have: no entry when the node returns from
// the hash, its own entry when it searches on, and an entry already there wins over it.
TEST(QuiescenceStaticScore, EvaluationBeforeTheProbeLeavesTheCacheAsTheLazyStepWould) {
    enum class Start { empty, hash_cut, cached } const starts[] = {Start::empty, Start::hash_cut, Start::cached};
    constexpr int CACHED_POSITIONAL = 123;
    for (const char* fen : {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1"}) {
        for (const Start start : starts) {
            SCOPED_TRACE(::testing::Message() << fen << " start " << static_cast<int>(start));
            ASSERT_NE(node_search_setup(fen), nullptr);
            PlyRecord* node = node_at(2);
            PlyRecord* parent = node - 1;
            parent->move = make_square_move(side_to_move == WHITE ? 4 : 60, side_to_move == WHITE ? 12 : 52);
            parent->estimated = 0;
            parent->positional = 0;
            clear_hash_table();
            // Beta at the estimate itself: the estimate cannot decide.
            const int material = material_part();
            const int beta = side_to_move == WHITE
                                 ? lazy_eval::side_score<WHITE>(material, lazy_eval::estimate_positional<WHITE>(node))
                                 : lazy_eval::side_score<BLACK>(material, lazy_eval::estimate_positional<BLACK>(node));
            if (start == Start::hash_cut) store_hash_lower(position.key, 0, 2, beta + 50 + HASH_SCORE_BIAS);
            if (start == Start::cached) store_eval_cache(position.key, side_to_move, CACHED_POSITIONAL);

            const int score = side_to_move == WHITE ? qsearch_w(beta, -1, node) : qsearch_b(beta, -1, node);
            int positional = 0;
            const bool entry = probe_eval_cache(position.key, side_to_move, &positional);
            switch (start) {
            case Start::hash_cut:
                EXPECT_EQ(score, beta + 50);
                EXPECT_FALSE(entry);
                break;
            case Start::empty:
                ASSERT_TRUE(entry);
                EXPECT_EQ(positional, node->positional);
                EXPECT_EQ(node->estimated, 0);
                break;
            case Start::cached:
                ASSERT_TRUE(entry);
                EXPECT_EQ(positional, CACHED_POSITIONAL);
                EXPECT_EQ(node->positional, CACHED_POSITIONAL);
                break;
            }
        }
    }
}

}  // namespace
