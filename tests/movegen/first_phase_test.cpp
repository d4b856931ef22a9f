// The first-phase generator: order of captures, the flags of checks and promotions, what it
// leaves for the quiet phase, and that the hash move is never generated again.
#include <algorithm>
#include <fstream>
#include <set>

#include "gen_test_util.h"
#include "tools/engine_walk.h"

namespace {

// Victims first (queen, rook, ..., pawn), then the cheaper capturer of the same victim.
TEST(FirstPhase, CapturesRankByVictimThenByCheaperCapturer)
{
    for (const Colouring& c : BOTH_COLOURS) {
        PlyRecord* ply = setup_fen(c.fen("7k/8/p7/Q2r3q/4P1P1/1BN5/8/K2R4 w - - 0 1").c_str());
        std::vector<Move> moves = first_phase(ply);
        std::vector<std::string> captures;
        std::sort(moves.begin(), moves.end(), std::greater<Move>());
        for (Move m : moves)
            if (is_capture(m)) captures.push_back(text_of(m));
        EXPECT_EQ(captures, c.texts({"g4h5", "e4d5", "c3d5", "b3d5", "d1d5", "a5d5", "a5a6"}));
    }
}

struct FlagCase {
    const char* name;
    const char* fen;
    const char* move;    // expected in the first phase ("" when `absent` names the move)
    Move required_bits;  // bits the word must carry
    Move forbidden_bits; // bits it must not carry
    const char* absent;  // a move the first phase must not list, or ""
};

constexpr Move CHECK = MOVE_CHECK, SAFE = MOVE_SAFE, BIT60 = 1ull << 60;

const FlagCase flag_cases[] = {
    {"checking double push that an x-ray defends is safe", "8/8/8/3k4/8/8/4P3/K3R3 w - - 0 1", "e2e4", CHECK | SAFE, 0,
     ""},
    {"checking double push that hangs is listed lost", "8/8/8/3k4/8/8/4P3/K7 w - - 0 1", "e2e4", CHECK, SAFE, "e2e3"},
    {"queen promotion on an unattacked square", "8/1P6/7k/8/8/8/8/K7 w - - 0 1", "b7b8q", SAFE | BIT60, CHECK,
     "b7b8n"},
    {"queen promotion on an attacked square", "r6k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8q", 0, SAFE | BIT60, ""},
    {"promotion that gives check along the rank", "6k1/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8q", CHECK, 0, ""},
    {"checking knight promotion", "8/1P1k4/8/8/8/8/8/K7 w - - 0 1", "b7b8n", CHECK, 0, ""},
    {"castling that gives check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", CHECK, 0, ""},
    {"castling through an attacked square", "5k2/8/b7/8/8/8/8/4K2R w K - 0 1", "", 0, 0, "e1g1"},
    {"queen-side castling with b1 attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, CHECK, ""},
    {"queen-side castling with c1 attacked", "2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "", 0, 0, "e1c1"},
    {"en passant that opens the king's rank", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "", 0, 0, "b5c6"},
    {"en passant that uncovers a check", "8/8/8/RPp4k/8/8/8/4K3 w - c6 0 1", "b5c6", CHECK, 0, ""},
    {"pinned knight does not move", "4k3/4r3/8/8/4N3/8/8/4K3 w - - 0 1", "", 0, 0, "e4d6"},
    {"pawn pinned on a diagonal takes its pinner", "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2c3", 0, 0, ""},
    {"pawn pinned on the king's rank does not take", "4k3/8/8/8/8/2b5/r2PK3/8 w - - 0 1", "", 0, 0, "d2c3"},
    {"black: checking double push, x-ray defended", "k2r4/3p4/8/8/4K3/8/8/8 b - - 0 1", "d7d5", CHECK | SAFE, 0, ""},
    {"black: queen promotion with check", "k7/8/8/8/8/8/6p1/1K6 b - - 0 1", "g2g1q", CHECK | SAFE | BIT60, 0, ""},
};

TEST(FirstPhase, FlagsOfChecksPromotionsCastlingAndEnPassant)
{
    for (const FlagCase& c : flag_cases) {
        PlyRecord* ply = setup_fen(c.fen);
        const std::vector<Move> moves = first_phase(ply);
        if (*c.move) {
            const Move m = find_move(moves, c.move);
            ASSERT_NE(m, 0u) << c.name;
            EXPECT_EQ(m & c.required_bits, c.required_bits) << c.name;
            EXPECT_EQ(m & c.forbidden_bits, 0u) << c.name;
        }
        if (*c.absent) { EXPECT_FALSE(holds_move(moves, c.absent)) << c.name; }
    }
}

// A pawn on the seventh rank that uncovers a check when it promotes: the queen promotion on the
// square the enemy king attacks still carries the safe bit.
TEST(FirstPhase, PromotionUncoveringACheckIsFlagged)
{
    PlyRecord* ply = setup_fen("8/R5Pk/8/8/8/8/8/7K w - - 0 1");
    const Move q = find_move(first_phase(ply), "g7g8q");
    ASSERT_NE(q, 0u);
    EXPECT_EQ(q & (CHECK | SAFE | BIT60), CHECK | SAFE);
}

// A knight between its own rook and the enemy king: every move checks, none is left over.
TEST(FirstPhase, DiscovererKnightChecksWithEveryMove)
{
    PlyRecord* ply = setup_fen("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
    const std::vector<Move> moves = first_phase(ply);
    int knight_moves = 0;
    for (Move m : moves)
        if (move_from(m) == 28) {
            ++knight_moves;
            EXPECT_NE(m & CHECK, 0u) << text_of(m);
        }
    EXPECT_EQ(knight_moves, 8);
    EXPECT_EQ(ply->movable_pieces & square_bit(28), 0u);
    for (Move m : quiets_after_first_phase(setup_fen("4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1")))
        EXPECT_NE(move_from(m), 28) << text_of(m);
}

// Whatever its kind, the hash move comes from neither the first phase nor the quiet moves.
TEST(FirstPhase, HashMoveIsNeverGeneratedAgain)
{
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/1pq2p2/p1n4p/3pP1pP/PP2b3/2Q2N2/4BPP1/R3K2R w KQkq g6 0 21",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r2qk1r1/1b1n1p2/p7/1pp1P1p1/P1p1pP2/2P3B1/2Q1B1P1/R3K2R b KQq f3 0 19",
    };
    for (const char* fen : fens) {
        PlyRecord* ply = setup_fen(fen);
        std::vector<Move> all = first_phase(ply);
        const std::vector<Move> quiets = quiets_after_first_phase(setup_fen(fen));
        all.insert(all.end(), quiets.begin(), quiets.end());
        std::multiset<std::string> all_texts;
        for (Move m : all) all_texts.insert(text_of(m));
        for (Move hash : all) {
            std::vector<Move> again = first_phase(setup_fen(fen), hash);
            const std::vector<Move> q = quiets_after_first_phase(setup_fen(fen), hash);
            again.insert(again.end(), q.begin(), q.end());
            std::multiset<std::string> expected = all_texts;
            expected.erase(expected.find(text_of(hash)));
            std::multiset<std::string> got;
            for (Move m : again) got.insert(text_of(m));
            EXPECT_EQ(got, expected) << fen << " hash " << text_of(hash);
        }
    }
}

// The ply record after the first phase: quiet destinations per piece and the pushes.
TEST(FirstPhase, LeavesTheQuietMovesInThePlyRecord)
{
    PlyRecord* ply = setup_fen("4k3/8/8/8/8/8/1P6/N3K3 w - - 0 1");
    first_phase(ply);
    EXPECT_EQ(ply->quiet_targets[SQ_A1], square_bit(17) | square_bit(10));
    EXPECT_EQ(ply->quiet_targets[SQ_E1], square_bit(3) | square_bit(11) | square_bit(12) | square_bit(13) | square_bit(5));
    EXPECT_EQ(ply->pawn_push_targets, square_bit(17) | square_bit(25));
    EXPECT_EQ(ply->movable_pieces, position.bitboards[WHITE]);
    EXPECT_EQ(ply->recapture_mask, ~0ull);
    EXPECT_EQ(ply->qs_margin, 0);
}

}  // namespace

namespace {

// The picker takes first-phase moves while their key reaches bit 49: captures, en passant and
// promotions do; quiet checks and castling, keyed by history, stay below and join the quiet moves.
TEST(FirstPhase, OnlyCapturesAndPromotionsHaveKeysFromBit49)
{
    std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/perft.epd");
    int positions = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string fen = line.substr(0, line.find(';'));
        PlyRecord* ply = setup_fen(fen.c_str());
        std::fill(&history_w[0][0], &history_w[0][0] + 2048, uint16_t{32765});
        std::fill(&history_b[0][0], &history_b[0][0] + 2048, uint16_t{32765});
        ++positions;
        if (walk_king_attacked(side_to_move)) continue;
        for (Move m : first_phase(ply)) {
            const bool tactical = is_capture(m) || (m & MOVE_PROMOTION);
            EXPECT_EQ(m >= (1ull << 49), tactical) << fen << " " << text_of(m);
        }
    }
    EXPECT_EQ(positions, 26);
}

// Quiet checks carry their history counter: the one with the larger counter ranks first.
TEST(FirstPhase, QuietChecksRankByHistory)
{
    for (const Colouring& c : BOTH_COLOURS) {
        PlyRecord* ply = setup_fen(c.fen("4k3/8/8/8/8/8/8/K2Q4 w - - 0 1").c_str());
        const SideTables t = tables_of(side_to_move);
        const int e2 = c.square(12), a4 = c.square(24);
        t.history[0][512 + TYPE_QUEEN * 64 + a4] = 900;
        t.history[0][512 + TYPE_QUEEN * 64 + e2] = 800;
        const std::vector<Move> moves = first_phase(ply);
        const Move to_e2 = find_move(moves, c.text("d1e2")), to_a4 = find_move(moves, c.text("d1a4"));
        ASSERT_TRUE(to_e2 && to_a4);
        EXPECT_EQ(to_a4 >> 32 & 0xffff, 900u);
        EXPECT_GT(to_a4, to_e2);
    }
}

}  // namespace
