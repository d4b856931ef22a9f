// movegen_bench: perft speed of the engine's generators (as the search builds
// a node's list, leaves counted in bulk) against the reference generator of the perft tool, on
// the usual perft positions. Prints leaves, seconds and leaves per second for each.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "position/fen.h"
#include "tools/engine_walk.h"
#include "tools/reference_moves.h"

namespace {

// Counts leaves with the reference generator's legal lists, played through the engine's walk_make
// and walk_unmake. At depth 1 it returns the list size without making the moves, the same bulk
// counting the engine walk uses. The no-op callback skips any check after each trial unmake.
template <int Us>
uint64_t reference_perft(int depth)
{
    reference::MoveList list;
    reference::legal_moves<Us>(list, [](Move) {});
    if (depth == 1) return uint64_t(list.count);
    uint64_t nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        walk_make<Us>(list.moves[i], &undo);
        nodes += reference_perft<Us ^ 1>(depth - 1);
        walk_unmake<Us>(list.moves[i], &undo);
    }
    return nodes;
}

// Each case sets its own depth per generator: the engine goes one ply deeper than the reference,
// except position 5, where both use 4.
struct BenchCase {
    const char* name;
    const char* fen;
    int engine_depth;
    int reference_depth;
};

const BenchCase cases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 5},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 4},
    {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 5},
    {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 4},
    {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 4},
};

template <typename Run>
void time_run(const char* what, const char* name, int depth, Run run)
{
    const auto start = std::chrono::steady_clock::now();
    const uint64_t nodes = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Leaves per second print as 0 when the measured span is zero, so there is no division by
    // zero.
    printf("%-10s %-10s depth %d %12" PRIu64 " leaves %8.3f s %12.0f leaves/s\n", what, name, depth, nodes, seconds,
           seconds > 0 ? nodes / seconds : 0.0);
}

}  // namespace

int main()
{
    node_countdown = INT64_MAX / 2;
    for (const BenchCase& c : cases) {
        // parse_fen sets the global position and side_to_move that both runs read; a bad FEN ends
        // the program with status 1.
        if (!parse_fen(c.fen)) return 1;
        time_run("engine", c.name, c.engine_depth, [&] { return engine_perft(c.engine_depth, true); });
        time_run("reference", c.name, c.reference_depth, [&] {
            // The side is a template parameter, so the runtime side to move picks the
            // instantiation.
            return side_to_move == WHITE ? reference_perft<WHITE>(c.reference_depth)
                                         : reference_perft<BLACK>(c.reference_depth);
        });
    }
    return 0;
}
