// The captures-and-checks generator of the quiescence searches.
#include <algorithm>
#include <set>

#include "gen_test_util.h"

namespace {

// ENEMY makes every enemy piece a capture target. ENEMY_BUT_PAWNS removes the opponent's pawns
// from the targets.
enum Targets { ENEMY, ENEMY_BUT_PAWNS };
// ENEMY_SQUARES lets moves go only to squares holding enemy pieces. NOT_OWN allows any square
// without an own piece.
enum Destinations { ENEMY_SQUARES, NOT_OWN };

struct CaptureCheckCase {
    const char* name;
    const char* fen;
    Targets targets;
    Destinations destinations;
    std::set<std::string> present;  // listed, with the check bit when named in `checks`
    // Moves that must carry the check bit; every other present move must lack it.
    std::set<std::string> checks;
    // Moves that must not be listed at all.
    std::set<std::string> absent;
};

const CaptureCheckCase cases[] = {
    {"lost quiet check is dropped", "4k3/8/8/8/8/8/8/K2Q4 w - - 0 1", ENEMY, NOT_OWN, {"d1e2", "d1a4"},
     {"d1e2", "d1a4"}, {"d1d7", "d1d8"}},
    {"lost check that captures a target is kept", "4k3/3n4/8/8/8/8/8/K2Q4 w - - 0 1", ENEMY, NOT_OWN, {"d1d7"},
     {"d1d7"}, {"d1d8"}},
    {"discoverer bishop checks with every move", "4k3/8/8/8/4B3/8/8/K3R3 w - - 0 1", ENEMY, NOT_OWN,
     {"e4d3", "e4c2", "e4b1", "e4f3", "e4g2", "e4h1", "e4d5", "e4c6", "e4b7", "e4a8", "e4f5", "e4g6", "e4h7"},
     {"e4d3", "e4c2", "e4b1", "e4f3", "e4g2", "e4h1", "e4d5", "e4c6", "e4b7", "e4a8", "e4f5", "e4g6", "e4h7"},
     {}},
    {"discoverer king checks off its line, into unattacked squares only", "4k3/8/8/8/8/2n5/4K3/4R3 w - - 0 1",
     ENEMY, NOT_OWN, {"e2d3", "e2f3", "e2d2", "e2f2", "e2f1"}, {"e2d3", "e2f3", "e2d2", "e2f2", "e2f1"},
     {"e2e3", "e2d1"}},
    {"checking pawn capture of a pawn that is no target", "8/8/2k5/3p1p2/4P3/8/8/K7 w - - 0 1", ENEMY_BUT_PAWNS,
     ENEMY_SQUARES, {"e4d5"}, {"e4d5"}, {"e4f5", "e4e5"}},
    {"push promotion with enemy destinations", "8/1P6/7k/8/8/8/8/K7 w - - 0 1", ENEMY, ENEMY_SQUARES, {"b7b8q"}, {},
     {"b7b8n", "b7b8r"}},
    {"checking double push judged without the pawn on its square", "8/8/8/3k4/8/8/4P3/K3R3 w - - 0 1", ENEMY,
     NOT_OWN, {"e2e4"}, {"e2e4"}, {"e2e3"}},
    {"hanging checking double push is dropped", "8/8/8/3k4/8/8/4P3/K7 w - - 0 1", ENEMY, NOT_OWN, {}, {},
     {"e2e4", "e2e3"}},
    {"black: lost quiet check dropped, safe one kept", "k2q4/8/8/8/8/8/8/4K3 b - - 0 1", ENEMY, NOT_OWN,
     {"d8e7", "d8a5"}, {"d8e7", "d8a5"}, {"d8d2", "d8d1"}},
};

TEST(CapturesChecks, ListsCapturesAndChecksThatHold)
{
    for (const CaptureCheckCase& c : cases) {
        PlyRecord* ply = setup_fen(c.fen);
        // Both history tables are filled over 2048 entries with one same value, so every case
        // starts from identical history.
        std::fill(&history_w[0][0], &history_w[0][0] + 2048, uint16_t{0x7fff});
        std::fill(&history_b[0][0], &history_b[0][0] + 2048, uint16_t{0x7fff});
        uint64_t targets = enemy_pieces();
        // side_to_move ^ 1 is the other side; added to WHITE_PAWN it selects the opponent's pawn
        // bitboard, which is cleared from the targets.
        if (c.targets == ENEMY_BUT_PAWNS) targets &= ~position.bitboards[WHITE_PAWN + (side_to_move ^ 1)];
        const uint64_t destinations = c.destinations == ENEMY_SQUARES ? enemy_pieces() : ~own_pieces();
        const std::vector<Move> moves = captures_checks(ply, targets, destinations);
        for (const std::string& t : c.present) {
            const Move m = find_move(moves, t);
            EXPECT_NE(m, 0u) << c.name << ": " << t;
            // The check bit must be set exactly when the case names the move in `checks`.
            EXPECT_EQ((m & MOVE_CHECK) != 0, c.checks.count(t) == 1) << c.name << ": " << t;
        }
        for (const std::string& t : c.absent) { EXPECT_FALSE(holds_move(moves, t)) << c.name << ": " << t; }
        // Bits 32 to 41 of every move must be zero, so no history key is carried in the returned
        // moves.
        for (Move m : moves) { EXPECT_EQ(m >> 32 & 0x3ff, 0u) << c.name << ": no history key in " << text_of(m); }
        Move unmapped[256];
        // The unmapped generator for the side to move gets the same targets, ply and destinations.
        // Its list must equal the mapped one, including order, since the vectors are compared
        // whole.
        side_to_move == WHITE ? gen_captures_checks_unmapped_w(unmapped, targets, ply, destinations)
                              : gen_captures_checks_unmapped_b(unmapped, targets, ply, destinations);
        EXPECT_EQ(to_vector(unmapped), moves) << c.name << ": the same list without the attack maps";
    }
}

}  // namespace
