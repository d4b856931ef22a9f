// The quiet-move generators: keys, bonuses and sorting of the run, the gain-based variants and
// the underpromotions.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "gen_test_util.h"
#include "position/gen_common.h"

namespace {

// The first phase of `ply` as the picker leaves it: the moves without a first-phase key
// (nothing in bits 49-63) stay at the head of the run that the quiet generator extends.
Move* leftover_run(Move* list, PlyRecord* ply)
{
    side_to_move == WHITE ? gen_first_phase_w(list, ply, 0, 0) : gen_first_phase_b(list, ply, 0, 0);
    Move* out = list;
    for (Move* p = list; *p; ++p)
        if (*p < (1ull << 49)) *out++ = *p;
    *out = 0;
    return list;
}

Move word_of(const char* text) { return parse_move(text, true); }
Move word_of(const std::string& text) { return parse_move(text.c_str(), true); }

void quiets(Move* run, PlyRecord* ply)
{
    side_to_move == WHITE ? gen_quiets_w(run, ply, 0) : gen_quiets_b(run, ply, 0);
}

std::vector<Move> quiets_by_gain(PlyRecord* ply, int min_gain)
{
    Move list[64];
    side_to_move == WHITE ? gen_quiets_by_gain_w(list, ply, min_gain, ply->attacks_b)
                          : gen_quiets_by_gain_b(list, ply, min_gain, ply->attacks_w);
    return to_vector(list);
}

std::vector<Move> quiets_gain_filtered(PlyRecord* ply, int min_gain)
{
    Move list[64];
    side_to_move == WHITE ? gen_quiets_gain_filtered_w(list, ply, min_gain)
                          : gen_quiets_gain_filtered_b(list, ply, min_gain);
    return to_vector(list);
}

// The run sort works in blocks of four from the end of the run: every length around the block
// boundaries, with repeated words, must come out as a full descending sort, and the words
// before the run and its terminating zero stay where they are.
TEST(Quiets, RunSortMatchesAFullDescendingSort)
{
    // A fixed seed makes every trial the same on each run, so a failure names a length that can be
    // replayed.
    std::srand(7);
    // Lengths 0 to 41 cross about ten block-of-four boundaries, counted from the end of the run,
    // and include the empty run.
    for (int length = 0; length <= 41; ++length) {
        for (int trial = 0; trial < 20; ++trial) {
            Move buffer[48];
            buffer[0] = 0x5555;  // a word before the run
            for (int i = 0; i < length; ++i)
                buffer[1 + i] = (static_cast<Move>(std::rand() % 6) << 32) | static_cast<Move>(1 + std::rand() % 9);
            buffer[1 + length] = 0;
            std::vector<Move> expected(buffer + 1, buffer + 1 + length);
            std::sort(expected.begin(), expected.end(), [](Move a, Move b) { return a > b; });
            // The sort takes the first word and one past the last, and does not look for the zero.
            sort_moves_descending(buffer + 1, buffer + 1 + length);
            ASSERT_EQ(std::vector<Move>(buffer + 1, buffer + 1 + length), expected) << "length " << length;
            // Both sentinels unchanged means the sort writes only inside the half-open range.
            ASSERT_EQ(buffer[0], 0x5555u);
            ASSERT_EQ(buffer[1 + length], 0u);
        }
    }
}

// Distinct words over the whole 64 bits (a hash mark in bit 63, keys, squares): the order is the
// unsigned one at every length, the longest run a list can hold included, and at one past it.
TEST(Quiets, RunSortOrdersDistinctWordsAsUnsigned)
{
    std::srand(11);
    // The lengths sit on either side of 8, 16, 64 and 256, plus the odd sizes 3, 7 and 34.
    for (int length : {1, 2, 3, 7, 8, 9, 15, 16, 17, 34, 63, 64, 65, 255, 256, 257}) {
        std::vector<Move> buffer(length + 2);
        buffer[0] = 0x5555;  // a word before the run
        std::set<Move> seen;
        for (int i = 1; i <= length; ++i) {
            Move w;
            // Inserting into the set rejects a repeated word, so the run is all distinct and the
            // expected order is strict.
            do {
                // One of two values in bit 63, up to 17 bits at 32-48 and a low word of 1 to
                // 65535, so every word is nonzero and bit 63 is set in about half of them.
                w = (static_cast<Move>(std::rand() & 1) << 63) | (static_cast<Move>(std::rand() & 0x1ffff) << 32) |
                    static_cast<Move>(1 + std::rand() % 0xffff);
            } while (!seen.insert(w).second);
            buffer[i] = w;
        }
        buffer[length + 1] = 0;
        std::vector<Move> expected(buffer.begin() + 1, buffer.begin() + 1 + length);
        std::sort(expected.begin(), expected.end(), [](Move a, Move b) { return a > b; });
        sort_moves_descending(&buffer[1], &buffer[1 + length]);
        ASSERT_EQ(std::vector<Move>(buffer.begin() + 1, buffer.begin() + 1 + length), expected) << "length " << length;
        ASSERT_EQ(buffer[0], 0x5555u);
        ASSERT_EQ(buffer[length + 1], 0u);
    }
}

TEST(Quiets, ExtendTheRunAndSortItWithKillerBonuses)
{
    for (const Colouring& c : BOTH_COLOURS) {
        // The pawn on e4 would attack d5, so e2e4 gives check; it is the only move that comes back
        // from the first phase without a key.
        PlyRecord* ply = setup_fen(c.fen("8/8/8/3k4/8/8/4P3/K7 w - - 0 1").c_str());
        Move list[64];
        Move* run = leftover_run(list, ply);
        ASSERT_EQ(texts_of(to_vector(run)), c.texts({"e2e4"})) << "the hanging check stays in the run";
        // Masking to bits 0-48 keeps the move and its check bit and drops any key.
        ply->killers[0] = word_of(c.text("e2e3")) & 0x1ffffffffffffull;
        ply->killers[1] = run[0] & 0x1ffffffffffffull;  // the checking push, check bit included
        quiets(run, ply);
        // Both killers come first, ahead of the king moves, and the two pushes keep the order of
        // their words.
        const std::vector<std::string> white = {"e2e3", "e2e4", "a1b2", "a1a2", "a1b1"};
        const std::vector<std::string> black = {"e7e6", "e7e5", "a8b8", "a8b7", "a8a7"};  // by word, not by text
        EXPECT_EQ(texts_of(to_vector(run)), c.mirrored ? black : white);
        // Strictly greater: the extended run holds no two equal words.
        for (Move* p = run; p[1]; ++p) { EXPECT_GT(p[0], p[1]); }
    }
}

struct KillerCase {
    bool killer_has_check;
    bool word_has_check;
    bool lifted;
};

// A killer with the check bit lifts only words that have it; one without lifts both forms.
TEST(Quiets, KillerMatchesByCheckBit)
{
    // Only a killer with the check bit and a word without it fails to lift; the other three cases
    // lift.
    const KillerCase cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const KillerCase& c : cases) {
        PlyRecord* ply = setup_fen("8/8/8/3k4/8/8/4P3/K7 w - - 0 1");
        const Move push = word_of("e2e3");
        // A run of one word followed by its terminating zero, as leftover_run would leave it.
        Move run[64] = {c.word_has_check ? push | MOVE_CHECK : push, 0};
        ply->killers[0] = (c.killer_has_check ? push | MOVE_CHECK : push) & 0x1ffffffffffffull;
        gen_quiets_w(run, ply, 0);
        // A lifted word carries 0x1c000 in its key bits 32-48, which this test takes as the killer
        // key.
        EXPECT_EQ((run[0] >> 32 & 0x1ffff) == 0x1c000, c.lifted)
            << "killer check " << c.killer_has_check << ", word check " << c.word_has_check;
    }
}

// Keys: history counter, king moves 2048 higher; countermoves between killers and history;
// a bonus never lowers a key (castling keeps its own, higher one).
TEST(Quiets, HistoryKingBonusAndCountermoves)
{
    struct KeyCase {
        const char* name;
        int knight_history;
        bool knight_first;
    } cases[] = {{"equal history: king first", 0, false},
                 {"knight 2047 above: king still first", 2047, false},
                 {"knight 2049 above: knight first", 2049, true}};
    for (const KeyCase& c : cases) {
        PlyRecord* ply = setup_fen("7k/8/8/8/8/8/8/N6K w - - 0 1");
        // Indexed by piece type times 64 plus destination square: 17 is b3 (rank 2 times 8 plus
        // file 1).
        history_w[0][TYPE_KNIGHT * 64 + 17] = static_cast<uint16_t>(c.knight_history);  // a1b3
        Move run[64] = {0};
        // With run[0] zero the quiet generator starts from an empty run.
        first_phase(ply);
        gen_quiets_w(run, ply, 0);
        // The king's bonus is 2048, so the knight wins only when its history is more than 2048
        // above the king's: 2047 leaves the king first and 2049 puts the knight first.
        EXPECT_EQ(text_of(run[0]) == "a1b3", c.knight_first) << c.name;
    }

    PlyRecord* ply = setup_fen("r3k3/8/8/8/8/8/8/N3K2R w K - 0 1");
    // The countermove tables are indexed by the low 9 bits of the previous move, set here as if
    // black had just played a8a7.
    ply_stack[0].move = word_of("a8a7");
    Move list[64];
    Move* run = leftover_run(list, ply);
    ASSERT_TRUE(holds_move(to_vector(run), "e1g1")) << "castling stays for the quiet run";
    const Move castling_before = find_move(to_vector(run), "e1g1");
    // Both the knight move and castling become countermoves; the stored form clears bit 9 of the
    // word.
    countermoves_w[ply_stack[0].move & 0x1ff][0] = word_of("a1c2") & 0xfdff;
    countermoves_w[ply_stack[0].move & 0x1ff][1] = word_of("e1g1") & 0xfdff;
    // 32765 is close to the 16-bit maximum, yet it stays below the countermove key 0x0f800
    // (63488).
    history_w[0][TYPE_ROOK * 64 + 15] = 32765;  // h1h2
    gen_quiets_w(run, ply, 0);
    const std::vector<Move> moves = to_vector(run);
    // Castling, though a countermove, keeps the higher key it already had, because a bonus never
    // lowers a key.
    EXPECT_EQ(find_move(moves, "e1g1"), castling_before);
    EXPECT_EQ(find_move(moves, "a1c2") >> 32 & 0x1ffff, 0x0f800u);
    // Castling, then the countermove, then the move with the largest history.
    EXPECT_EQ(texts_of(moves)[0], "e1g1");
    EXPECT_EQ(texts_of(moves)[1], "a1c2");
    EXPECT_EQ(texts_of(moves)[2], "h1h2");
}

TEST(Quiets, RandomKeysRepeatWithTheSeedAndStayIn15Bits)
{
    auto generate = [] {
        PlyRecord* ply = setup_fen("r3k3/8/8/8/8/8/PPP5/N3K2R w K - 0 1");
        ply_stack[0].move = word_of("a8a7");
        countermoves_w[ply_stack[0].move & 0x1ff][0] = word_of("a1b3") & 0xfdff;
        // Static, so both calls build into the same buffer, starting from a fresh setup each time.
        static Move list[64];
        Move* run = leftover_run(list, ply);
        // Reseeding just before generation is what makes the two lists equal.
        std::srand(12345);
        gen_quiets_random_w(run, ply);
        return to_vector(run);
    };
    const std::vector<Move> a = generate(), b = generate();
    EXPECT_EQ(a, b);
    ASSERT_GT(a.size(), 10u);
    std::set<Move> keys;
    for (Move m : a) {
        // The 16 bits 32-47 hold the random key.
        keys.insert(m >> 32 & 0xffff);
        if (text_of(m) == "e1g1")
            EXPECT_EQ(m >> 47 & 3, 2u) << "castling keeps bit 48, bit 47 from the 15-bit key is clear";
        else
            EXPECT_EQ(m >> 47, 0u) << text_of(m) << ": no countermove bonus, keys below 2^15";
    }
    // More distinct keys than half the moves shows the keys are not all the same.
    EXPECT_GT(keys.size(), a.size() / 2) << "keys are spread";
    // Non-increasing, since two random keys may tie.
    for (size_t i = 1; i < a.size(); ++i) { EXPECT_GE(a[i - 1], a[i]); }
}

TEST(Quiets, GainOrderedGeneratorKeepsGainingMoves)
{
    for (const Colouring& c : BOTH_COLOURS) {
        PlyRecord* ply = setup_fen(c.fen("7k/8/8/8/2p5/8/P7/N2QK3 w - - 0 1").c_str());
        const SideTables t = tables_of(side_to_move);
        first_phase(ply);
        // Every destination is allowed for a knight on any square, so only the gain decides.
        std::fill(t.knight_targets_by_gain, t.knight_targets_by_gain + 64, ~0ull);
        const Move b3 = word_of(c.text("a1b3")), c2 = word_of(c.text("a1c2")), e2 = word_of(c.text("e1e2"));
        // The gain table is indexed by the move word masked with 0xfcff.
        t.gain[b3 & 0xfcff] = -1;
        t.gain[c2 & 0xfcff] = 7;
        t.gain[e2 & 0xfcff] = 3;
        // Only moves with a gain of at least 0 are kept.
        std::vector<Move> moves = quiets_by_gain(ply, 0);
        EXPECT_FALSE(holds_move(moves, c.text("a1b3"))) << "gain -1 below the minimum 0";
        EXPECT_TRUE(holds_move(moves, c.text("a2a3")));
        EXPECT_FALSE(holds_move(moves, c.text("a2a4"))) << "no double pushes";
        EXPECT_FALSE(holds_move(moves, c.text("d1d3"))) << "the queen avoids squares the enemy attacks";
        EXPECT_FALSE(holds_move(moves, c.text("d1b3"))) << "the queen avoids squares the enemy attacks";
        EXPECT_TRUE(holds_move(moves, c.text("d1d2")));
        ASSERT_GE(moves.size(), 2u);
        EXPECT_EQ(texts_of(moves)[0], c.text("a1c2"));
        EXPECT_EQ(texts_of(moves)[1], c.text("e1e2"));
        // The gain is stored in bits 40-47 of the word: a1c2 carries 7.
        EXPECT_EQ(moves[0] >> 40 & 0xff, 7u);
        EXPECT_NE(find_move(moves, c.text("d1d2")) & MOVE_SAFE, 0u);
        // Words carrying a larger gain come first.
        for (size_t i = 1; i < moves.size(); ++i) { EXPECT_GT(moves[i - 1], moves[i]); }

        // The knight's destinations are those of the per-go table for its square.
        t.gain[b3 & 0xfcff] = 5;
        // The table now allows only square 10 (c2) for a knight on a1, so b3 is dropped even with
        // gain 5.
        t.knight_targets_by_gain[c.square(SQ_A1)] = c.set(square_bit(10));
        moves = quiets_by_gain(ply, 0);
        EXPECT_FALSE(holds_move(moves, c.text("a1b3")));
        EXPECT_TRUE(holds_move(moves, c.text("a1c2")));
    }
}

TEST(Quiets, GainFilteredGeneratorUsesOriginAndTargetMasks)
{
    for (const Colouring& c : BOTH_COLOURS) {
        PlyRecord* ply = setup_fen(c.fen("7k/8/8/8/8/8/P6P/N3K2N w - - 0 1").c_str());
        const SideTables t = tables_of(side_to_move);
        first_phase(ply);
        // Knights may go anywhere, while kings may go nowhere except the one square set below.
        std::fill(t.knight_targets_filtered, t.knight_targets_filtered + 64, ~0ull);
        std::fill(t.king_targets_filtered, t.king_targets_filtered + 64, 0ull);
        t.king_targets_filtered[c.square(SQ_E1)] = c.set(square_bit(12));  // e2 only
        *t.knight_origins_filtered = c.set(square_bit(SQ_A1));
        *t.pawn_origins_filtered = c.set(square_bit(15));                   // h2
        t.gain[word_of(c.text("a1b3")) & 0xfcff] = -3;
        // With a minimum of 0, the gain of -3 drops a1b3; knight moves come first, then pawn
        // moves, then king moves, and the a2 pawn and the h1 knight are left out by the origin
        // masks.
        EXPECT_EQ(texts_of(quiets_gain_filtered(ply, 0)), c.texts({"a1c2", "h2h3", "e1e2"}));
        // A gain equal to the minimum is kept, so a1b3 comes back.
        const std::vector<Move> moves = quiets_gain_filtered(ply, -3);
        const std::vector<std::string> white = {"a1c2", "a1b3", "h2h3", "e1e2"};
        // Ascending square numbers: b6 (41) before c7 (50), as c2 (10) before b3 (17) for white.
        const std::vector<std::string> black = {"a8b6", "a8c7", "h7h6", "e8e7"};  // destinations ascending
        EXPECT_EQ(texts_of(moves), c.mirrored ? black : white);
        // The filtered generator leaves bits 32-63 clear.
        for (Move m : moves) { EXPECT_EQ(m >> 32, 0u) << "no keys"; }
    }
}

struct UnderpromotionCase {
    const char* name;
    const char* fen;
    std::set<std::string> expected;
};

// In the first case the knight on b8 would check the king on d7, so only the rook promotion
// remains for this generator.
const UnderpromotionCase underpromotion_cases[] = {
    {"checking knight push is the first phase's", "8/1P1k4/8/8/8/8/8/K7 w - - 0 1", {"b7b8r"}},
    {"push and captures", "r1n4k/1P6/8/8/8/8/8/K7 w - - 0 1",
     {"b7b8n", "b7b8r", "b7a8n", "b7a8r", "b7c8n", "b7c8r"}},
    {"pawn pinned on a diagonal takes its pinner", "b6k/1P6/8/3K4/8/8/8/8 w - - 0 1", {"b7a8n", "b7a8r"}},
    {"pawn pinned on a file promotes nothing", "1r5k/1P6/8/8/8/8/8/1K6 w - - 0 1", {}},
    {"black: push and capture", "k7/8/8/8/8/7K/6p1/5R2 b - - 0 1", {"g2g1r", "g2f1n", "g2f1r"}},
    {"black: pinned pawn takes its pinner", "k7/8/8/8/8/4K3/6p1/7B b - - 0 1", {"g2h1n", "g2h1r"}},
};

TEST(Underpromotions, KnightAndRookPromotionsLeftByTheFirstPhase)
{
    for (const UnderpromotionCase& c : underpromotion_cases) {
        PlyRecord* ply = setup_fen(c.fen);
        first_phase(ply);
        Move list[64];
        side_to_move == WHITE ? gen_underpromotions_w(list, ply) : gen_underpromotions_b(list, ply);
        const std::vector<std::string> texts = texts_of(to_vector(list));
        // The set compare ignores order, and the size compare below catches duplicates.
        EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), c.expected) << c.name;
        EXPECT_EQ(texts.size(), c.expected.size()) << c.name;
    }
}

}  // namespace
