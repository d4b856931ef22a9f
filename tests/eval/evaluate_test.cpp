// The full evaluation: printed values, colour symmetry, caches and the attack maps it hands on.
#include <gtest/gtest.h>

#include <bit>

#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "eval/pawn_eval.h"
#include "eval_fixture.h"
#include "frontend/globals.h"
#include "position/attacks.h"
#include "search/hash_table.h"

namespace {

struct HashMemory : ::testing::Environment {
    void SetUp() override {
        hash_memory_allocate(1);
        clear_hash_table();
        allocate_pawn_hash();
    }
};
const auto* hash_env = ::testing::AddGlobalTestEnvironment(new HashMemory);

// The material key counts pieces in fields that carry into their neighbours when a side has
// more pieces of a kind than the fields hold (promotions): two queens, three knights, bishops or
// rooks, or two bishops on squares of one colour. The material table and the scale signature
// then read another material, and the colour-flipped position reads yet another.
bool material_fields_overflow() {
    for (int c = 0; c < 2; ++c) {
        if (std::popcount(position.bitboards[WHITE_QUEEN + c]) > 1) return true;
        for (int code : {WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK})
            if (std::popcount(position.bitboards[code + c]) > 2) return true;
        uint64_t bishops = position.bitboards[WHITE_BISHOP + c];
        if (std::popcount(bishops & LIGHT_SQUARES) > 1 || std::popcount(bishops & DARK_SQUARES) > 1) return true;
    }
    return false;
}

TEST(Evaluate, StartPositionGivesTheSideToMoveBonus) {
    EXPECT_EQ(evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 2);
    EXPECT_EQ(evaluate_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), -2);
}

TEST(Evaluate, ColourFlipNegatesTheScore) {
    std::vector<std::string> fens = read_positions("positions.epd");
    ASSERT_GE(fens.size(), 2000u);
    int exempt = 0;
    for (const std::string& fen : fens) {
        ASSERT_TRUE(load_fen(fen)) << fen;
        if (material_fields_overflow()) {
            ++exempt;
            continue;
        }
        int score = evaluate_root();
        std::string flipped = colour_flipped(fen);
        ASSERT_TRUE(load_fen(flipped)) << flipped;
        EXPECT_EQ(evaluate_root(), -score) << fen << "  /  " << flipped;
    }
    EXPECT_LT(exempt, 20);
}

// Two rooks beside a castled king, where only one of them is behind an own pawn: each colour
// judges the rook nearest its own first rank and corner, as its mirror does.
TEST(Evaluate, TrappedRookIsChosenLikeItsMirror) {
    const char* fens[] = {
        "5krr/6p1/8/8/8/8/8/4K3 w - - 0 1",    // g8 behind g7, h8 free
        "5kr1/6pr/8/8/8/8/8/4K3 w - - 0 1",    // g8 behind g7, h7 free
        "rrk5/1p6/8/8/8/8/8/4K3 w - - 0 1",    // a8 free, b8 behind b7
        "1rk5/rp6/8/8/8/8/8/4K3 b - - 0 1",    // a7 free, b8 behind b7
        "4k3/8/8/8/8/8/1P6/RRK5 b - - 0 1",    // White's side: a1 free, b1 behind b2
    };
    for (const char* fen : fens) {
        int score = evaluate_fen(fen);
        std::string flipped = colour_flipped(fen);
        EXPECT_EQ(evaluate_fen(flipped), -score) << fen << "  /  " << flipped;
    }
}

// Scores worked by hand. King and pawn against king (tenths of a centipawn, (mg, eg)):
//  piece-square: pawn e2 (-66, -230), kings e1 (-10, -300) and e8 (+10, +300); to move (22, 44)
//  pawns: king distances 25 - 12 = 13 (eg); isolated open d/e pawn -(178, 237); passed on the
//         2nd rank (18, 18) and one side clear (0, 4); closest kings 5 x (25 - 12) = 65 (eg)
//  push (32, 144); race: none, pawn count (20, 90)  ->  accumulator (-152, -89)
//  material: 1024 for the pawn + 171 from the table; phase 0: blended -89
//  (1195 - 89) / 10 = 110, scaled by 192 / 128 = 165.
//
// Rook against king (a1, kings e1 / e8):
//  piece-square (-300, -250) + (22, 44); rook: 10 mobile squares (17, 23) x 10, 14 squares on
//  the pawn board (8, 9) x 14, open file (183, 136)  ->  (187, 286); phase 24: blended 276
//  material 5 x 1024 + 580 = 5700: (5700 + 276) / 10 = 597, scale 128.
//
// Queen and knight against rook (Q d4, N f5, K g1 / R a8, K g8), White to move:
//  piece-square (125, 167) + (22, 44); knight: proximity 22 to g8, outpost (69, 46),
//  7 mobile squares (22, 33) x 7; Black rook: 12 mobile, 14 pawn-board squares, open file,
//  subtracted, and it touches its own king's zone (-3); queen: 22 target squares (27, 29) x 22,
//  touches g7/h8 (+17): counter 32 + 22 - 3 + 17 = 68 -> king safety (312, 228) against 0;
//  shelters equal  ->  (777, 816); phase 84: blended 803; material 8 x 1024 + 1687 (knight
//  against rook, from the table) = 9879: (9879 + 803) / 10 = 1068.
TEST(Evaluate, WorkedByHand) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 165},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 597},
        {"r5k1/8/8/5N2/3Q4/8/8/6K1 w - - 0 1", 1068},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate_fen(c.fen), c.score) << c.fen;
}

// The maps that evaluate hands on are the complete attack maps of both sides.
TEST(Evaluate, AttackMapsMatchTheAttackMapBuilder) {
    std::vector<std::string> fens = read_positions("positions.epd");
    fens.push_back("4k3/8/8/8/8/8/8/N3K2N w - - 0 1");  // knights only
    for (const std::string& fen : fens) {
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate_root();
        PlyRecord maps{};
        fill_attack_maps_w(&maps);
        EXPECT_EQ(ply_stack[1].attacks_w, maps.attacks_w) << fen;
        EXPECT_EQ(ply_stack[1].attacks_b, maps.attacks_b) << fen;
    }
}

// A king in check only from a knight is seen in the attack map.
TEST(Evaluate, KnightCheckShowsInTheAttackMap) {
    ASSERT_TRUE(load_fen("4k3/8/3N4/8/8/8/8/4K3 b - - 0 1"));
    evaluate_root();
    EXPECT_NE(ply_stack[1].attacks_w & square_bit(60), 0u);
}

TEST(Evaluate, PositionalPartIsScoreMinusMaterial) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "4k3/5p2/2b5/8/8/2B5/5P2/4K3 w - - 0 1",       // opposite bishops, scaled by 57/128
        "8/5k2/8/3P4/8/8/5K2/8 b - - 0 1",             // king and pawn: scaled by 192/128
        "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(load_fen(fen));
        int score = evaluate_root();
        const MaterialKey mk = position.material_key;
        int material = material_correction(mk) + position.material_bias + 1024 * material_key_balance(mk) - 131072;
        EXPECT_EQ(ply_stack[1].positional, score - material / 10) << fen;
        EXPECT_EQ(ply_stack[1].estimated, 0) << fen;
    }
}

TEST(Evaluate, RookEndgameScalingSetting) {
    const char* fen = "8/5k2/8/2P1r3/8/8/5K2/3R4 w - - 0 1";
    int saved = rook_endgame_scaling;
    rook_endgame_scaling = 100;
    int full = evaluate_fen(fen);
    rook_endgame_scaling = 0;
    EXPECT_EQ(evaluate_fen(fen), 0);
    rook_endgame_scaling = 50;
    EXPECT_EQ(evaluate_fen(fen), full / 2);
    rook_endgame_scaling = saved;
    EXPECT_NE(full, 0);
}

// Nine queens and all pieces against a bare king: the score stays inside the non-mate range.
TEST(Evaluate, ScoreStaysInsideTheNonMateRange) {
    EXPECT_EQ(evaluate_fen("QQQQQQQQ/8/8/8/8/8/k7/RNBQKBNR b - - 0 1"), EVAL_LIMIT);
    EXPECT_EQ(evaluate_fen("rnbqkbnr/K7/8/8/8/8/8/qqqqqqqq w - - 0 1"), -EVAL_LIMIT);
}

TEST(Evaluate, ImpossibleMaterialIndexIsNotReadPastTheTable) {
    ASSERT_TRUE(load_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    position.at(35) = piece_words[BLACK_ROOK];  // an extra Black rook: index field 118583
    refresh_position_state(&position);
    ASSERT_GE(material_key_index(position.material_key), MATERIAL_TABLE_SIZE);
    int score = evaluate_root();
    EXPECT_LE(score, EVAL_LIMIT);
    EXPECT_GE(score, -EVAL_LIMIT);
}

TEST(Evaluate, BoardWithoutAKingIsNotIndexedBySquare) {
    ASSERT_TRUE(load_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    position.at(60) = 0;  // remove the Black king behind the parser's back
    refresh_position_state(&position);
    EXPECT_EQ(evaluate_root(), 0);
}

TEST(EvalCache, HitEqualsRecomputation) {
    clear_hash_table();
    for (const std::string& fen : read_positions("positions.epd")) {
        ASSERT_TRUE(load_fen(fen));
        evaluate_root();
        int cached = 0;
        ASSERT_TRUE(probe_eval_cache(position.key, side_to_move, &cached)) << fen;
        EXPECT_EQ(cached, ply_stack[1].positional) << fen;
        int positional = ply_stack[1].positional;
        evaluate_root();
        EXPECT_EQ(ply_stack[1].positional, positional) << fen;
    }
}

TEST(EvalCache, SlotRules) {
    clear_hash_table();
    const uint64_t key = 0x0000123456789abcull;  // top 16 bits 0, like a zeroed slot's key half
    int positional = 12345;
    EXPECT_FALSE(probe_eval_cache(key, WHITE, &positional)) << "a never-written slot matched";
    EXPECT_EQ(positional, 12345);

    struct Case {
        int stored;
        bool kept;
    } cases[] = {{0, true}, {-15999, true}, {49535, true}, {-16000, false}, {49536, false}, {-30000, false}};
    for (const Case& c : cases) {
        clear_hash_table();
        store_eval_cache(0xabcd000011112222ull, BLACK, c.stored);
        bool hit = probe_eval_cache(0xabcd000011112222ull, BLACK, &positional);
        EXPECT_EQ(hit, c.kept) << c.stored;
        if (hit) {
            EXPECT_EQ(positional, c.stored);
        }
        EXPECT_FALSE(probe_eval_cache(0xabcd000011112222ull, WHITE, &positional)) << "other side matched";
    }
    // Slot of a key: its bucket's line, slot 8 + 2 * (key bits 0-1) + side.
    EXPECT_EQ(eval_cache_slot(0x40 + 3, BLACK) % 16, 8u + 6 + 1);
    EXPECT_EQ(eval_cache_slot(0x40 + 3, BLACK) / 16, ((0x40 + 3) & hash_mask) / 8);
}

// The cached entry of the loaded position against one computed from scratch.
void expect_entry_as_recomputed(const std::string& fen) {
    PawnHashEntry fresh{};
    compute_pawn_entry(&fresh);
    const PawnHashEntry* e = evaluate_pawns();
    EXPECT_EQ(e->key, fresh.key) << fen;
    EXPECT_EQ(e->passed_pawns, fresh.passed_pawns) << fen;
    EXPECT_EQ(e->strong_squares_w, fresh.strong_squares_w) << fen;
    EXPECT_EQ(e->strong_squares_b, fresh.strong_squares_b) << fen;
    EXPECT_EQ(e->attack_span_w, fresh.attack_span_w) << fen;
    EXPECT_EQ(e->attack_span_b, fresh.attack_span_b) << fen;
    EXPECT_EQ(e->pawn_score, fresh.pawn_score) << fen;
    EXPECT_EQ(e->shelter_w, fresh.shelter_w) << fen;
    EXPECT_EQ(e->shelter_b, fresh.shelter_b) << fen;
}

TEST(PawnHash, HitEqualsRecomputation) {
    clear_pawn_hash();
    for (const std::string& fen : read_positions("positions.epd")) {
        ASSERT_TRUE(load_fen(fen));
        for (int pass = 0; pass < 2; ++pass) expect_entry_as_recomputed(fen);  // miss, then hit
    }
}

// A pawn-entry miss starts from the cached king-free part of the same pawns: positions that
// differ only in the kings or the castling rights must each get their own king terms (distances
// to every pawn and to the passers' stop squares, shelter, storm, castling).
TEST(PawnHash, KingsOverOneStructureGetTheirOwnKingTerms) {
    clear_pawn_hash();
    const char* fens[] = {
        "4k3/pp5p/8/4P3/8/3p4/PP5P/4K3 w - - 0 1",
        "6k1/pp5p/8/4P3/8/3p4/PP5P/6K1 w - - 0 1",
        "8/pp5p/2k5/4P3/8/3p4/PP1K3P/8 b - - 0 1",
        "r3k3/pp5p/8/4P3/8/3p4/PP5P/4K2R w Kq - 0 1",
        "r3k3/pp5p/8/4P3/8/3p4/PP5P/4K2R w - - 0 1",
        "2k5/pp5p/8/4P3/8/3p4/PP5P/R5K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(load_fen(fen));
        expect_entry_as_recomputed(fen);
    }
}

// Two White bishops on light squares leave the same pawn key as no White bishop at all; the
// bishop terms differ, so the second position must not take the first one's entry.
TEST(PawnHash, BishopsThatCancelInTheKeyDoNotShareAnEntry) {
    clear_pawn_hash();
    const char* fens[] = {"4k3/pppp4/8/8/8/8/PPPP4/2B1KB1B w - - 0 1",
                          "4k3/pppp4/8/8/8/8/PPPP4/2B1K3 w - - 0 1"};
    for (const char* fen : fens) {
        ASSERT_TRUE(load_fen(fen));
        PawnHashEntry fresh{};
        compute_pawn_entry(&fresh);
        EXPECT_EQ(evaluate_pawns()->pawn_score, fresh.pawn_score) << fen;
    }
}

}  // namespace
