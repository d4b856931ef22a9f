// The evasion generator: which replies to a check it lists, and how it orders and marks them.
#include <algorithm>
#include <set>

#include "gen_test_util.h"

namespace {

// Every square may be a destination, so blocks, king moves and captures are all allowed.
constexpr uint64_t ALL = ~0ull;
// The test swaps this value for the enemy pieces of the parsed position, since that set is known
// only after setup_fen.
constexpr uint64_t ENEMY_ONLY = 1;  // marker: targets are the enemy pieces

// One position in check, the target set and promotion flag handed to the generator, and the exact
// texts it must list.
struct EvasionCase {
    const char* name;
    const char* fen;
    uint64_t targets;
    // With 0 the cases expect the queen promotion, plus the knight one only when it gives check;
    // with 1 the knight and rook promotions are added.
    int all_promotions;
    std::set<std::string> expected;
};

// In the rank case the king may not go to d4 or f4, which stay on the rook's line; the
// pinned-knight case expects c3e2 and c3e4 because pins are left to the caller.
const EvasionCase evasion_cases[] = {
    {"double check gives king moves only", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", ALL, 1, {"e1d1", "e1d2", "e1f1"}},
    {"no step back along the checking rank", "7k/8/8/8/r3K3/8/8/8 w - - 0 1", ALL, 1,
     {"e4d3", "e4e3", "e4f3", "e4d5", "e4e5", "e4f5"}},
    {"en passant of the checking pawn with enemy targets", "7k/8/8/3pP3/4K3/8/8/8 w - d6 0 1", ENEMY_ONLY, 0,
     {"e4d5", "e5d6"}},
    {"promoting capture of the checker, flag clear", "K2r4/4P3/6k1/8/8/8/8/8 w - - 0 1", ALL, 0,
     {"a8a7", "a8b7", "e7d8q"}},
    {"promoting capture of the checker, flag set", "K2r4/4P3/6k1/8/8/8/8/8 w - - 0 1", ALL, 1,
     {"a8a7", "a8b7", "e7d8q", "e7d8n", "e7d8r"}},
    {"checking knight promotion with the flag clear", "K2r4/4P3/4k3/8/8/8/8/8 w - - 0 1", ALL, 0,
     {"a8a7", "a8b7", "e7d8q", "e7d8n"}},
    {"pinned knight still blocks (caller filters)", "4r2k/8/8/b7/8/2N5/8/4K3 w - - 0 1", ALL, 0,
     {"e1d1", "e1d2", "e1f1", "e1f2", "c3e2", "c3e4"}},
    {"blocks and captures", "R3r2k/8/8/8/8/2N5/8/4K3 w - - 0 1", ALL, 0,
     {"e1d1", "e1d2", "e1f1", "e1f2", "a8e8", "c3e2", "c3e4"}},
    {"enemy targets: capture of the checker only", "R3r2k/8/8/8/8/2N5/8/4K3 w - - 0 1", ENEMY_ONLY, 0, {"a8e8"}},
    {"single and double pawn blocks", "4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", ALL, 0,
     {"e1d1", "e1e2", "e1f1", "e1f2", "c2c3", "b2b4"}},
    {"enemy targets: no pawn blocks", "4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", ENEMY_ONLY, 0, {}},
    {"black: pawn captures the checker on the first rank", "8/8/8/8/8/6K1/4p3/k2R4 b - - 0 1", ALL, 1,
     {"a1a2", "a1b2", "e2d1q", "e2d1n", "e2d1r"}},
    {"black: double pawn block", "4k3/1pp5/8/8/B7/8/8/4K3 b - - 0 1", ALL, 0,
     {"e8d8", "e8e7", "e8f8", "e8f7", "c7c6", "b7b5"}},
};

TEST(Evasions, ListTheRepliesOfTheCases)
{
    for (const EvasionCase& c : evasion_cases) {
        setup_fen(c.fen);
        // ENEMY_ONLY keeps only captures: with the checking bishop on a5 out of reach, no move
        // remains.
        const uint64_t targets = c.targets == ENEMY_ONLY ? enemy_pieces() : c.targets;
        const std::vector<Move> moves = evasions(targets, 0, c.all_promotions);
        const std::vector<std::string> texts = texts_of(moves);
        // A set ignores order; comparing its size with the list length catches words listed twice.
        const std::set<std::string> got(texts.begin(), texts.end());
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(got.size(), texts.size()) << c.name << ": duplicates";
        for (Move m : moves) {
            EXPECT_EQ(m & MOVE_HASH, 0u) << c.name;
            // Every promotion word must carry the promotion bit and never the bishop promotion.
            if (is_promotion_w(m) || is_promotion_b(m)) {
                EXPECT_NE(m & MOVE_PROMOTION, 0u) << c.name << " " << text_of(m);
                EXPECT_EQ(m & MOVE_PROMOTE_BISHOP, 0u) << c.name << " " << text_of(m);
            }
        }
    }
}

// Cheaper capturers of the checker first, captures above king moves, king moves above blocks;
// among quiet evasions the history counter (top twelve bits) decides.
TEST(Evasions, OrderCapturesOfTheCheckerKingMovesAndBlocks)
{
    // The knight on d3 checks e1 and both the c2 pawn and the d1 queen can take it; sorted high to
    // low, the pawn capture comes first.
    setup_fen("4k3/8/8/8/8/3n4/2P5/3QK3 w - - 0 1");
    std::vector<Move> moves = evasions(ALL, 0, 0);
    std::sort(moves.begin(), moves.end(), std::greater<Move>());
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(texts_of(moves)[0], "c2d3");
    EXPECT_EQ(texts_of(moves)[1], "d1d3");

    setup_fen("4k3/8/8/b7/8/8/2P5/4KN2 w - - 0 1");
    // Counters sit at type times 64 plus destination; 5000 keeps 312 in its top twelve bits while
    // 15 keeps none, so e1e2 ties e1d1.
    history_w[0][TYPE_KING * 64 + 13] = 5000;     // e1f2
    history_w[0][TYPE_KING * 64 + 12] = 15;       // e1e2: below 16 counts as 0
    // The largest counter here still leaves the knight block below every king move and the pawn
    // block.
    history_w[0][TYPE_KNIGHT * 64 + 11] = 32000;  // f1d2
    moves = evasions(ALL, 0, 0);
    const Move f2 = find_move(moves, "e1f2"), e2 = find_move(moves, "e1e2"), d1 = find_move(moves, "e1d1");
    const Move c3 = find_move(moves, "c2c3"), knight = find_move(moves, "f1d2");
    ASSERT_TRUE(f2 && e2 && d1 && c3 && knight);
    EXPECT_GT(f2, e2);
    EXPECT_EQ(e2 >> 32, d1 >> 32) << "history counters below 16 give no key";
    EXPECT_GT(d1, knight) << "a king move ranks above a knight block whatever its history";
    EXPECT_GT(c3, knight) << "a pawn block ranks above a knight block";
}

TEST(Evasions, MarkTheHashMove)
{
    setup_fen("R3r2k/8/8/8/8/2N5/8/4K3 w - - 0 1");
    // Squares count from a1 as 0, so 18 is c3 and 28 is e4; the bare square pair is decoded into a
    // white move word before use as hash move.
    const Move hash = decode_hash_move_w(make_square_move(18, 28));  // c3e4
    ASSERT_NE(hash, 0u);
    const std::vector<Move> moves = evasions(ALL, hash, 0);
    for (Move m : moves) { EXPECT_EQ((m & MOVE_HASH) != 0, text_of(m) == "c3e4") << text_of(m); }

    // A promotion hash move marks only the promotion to the same piece.
    setup_fen("K2r4/4P3/6k1/8/8/8/8/8 w - - 0 1");
    const std::vector<Move> all = evasions(ALL, 0, 1);
    const Move knight = find_move(all, "e7d8n");
    ASSERT_NE(knight, 0u);
    // e7d8q and e7d8r share squares with the hash move but must stay unmarked.
    for (Move m : evasions(ALL, knight, 1)) { EXPECT_EQ((m & MOVE_HASH) != 0, text_of(m) == "e7d8n") << text_of(m); }
}

}  // namespace
