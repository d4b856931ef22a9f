// The evaluation's signature: every value it hands on, over the data sets and every position one
// legal move away from them, folded into one checksum per file. The checksums were taken from the
// evaluation as it stood before its speed work; a change that alters any score, positional part,
// attack map or pawn entry of any of these positions fails here, with the file that shows it.
#include <gtest/gtest.h>

#include <cstdint>

#include "eval/evaluate.h"
#include "eval/pawn_eval.h"
#include "eval_fixture.h"
#include "search/node_hook.h"
#include "tools/engine_walk.h"

namespace {

struct Checksum {
    uint64_t value = 0x243f6a8885a308d3ull;
    long positions = 0;
    void add(uint64_t v) {
        value = (value << 7 | value >> 57) ^ v;
        value *= 0x9e3779b97f4a7c15ull;
    }
};

// Everything evaluate and the pawn entry hand on for the current position, `ply` to move.
void add_position(Checksum& sum, PlyRecord* ply) {
    const int score = evaluate(ply);
    sum.add(static_cast<uint32_t>(score));
    sum.add(static_cast<uint32_t>(ply->positional));
    sum.add(ply->attacks_w);
    sum.add(ply->attacks_b);
    PawnHashEntry e{};
    compute_pawn_entry(&e);
    sum.add(e.passed_pawns);
    sum.add(e.strong_squares_w);
    sum.add(e.strong_squares_b);
    sum.add(e.attack_span_w);
    sum.add(e.attack_span_b);
    sum.add(static_cast<uint32_t>(e.pawn_score));
    sum.add(static_cast<uint32_t>(e.shelter_w) | static_cast<uint64_t>(static_cast<uint32_t>(e.shelter_b)) << 32);
    ++sum.positions;
}

// The root and each position after one of its legal moves.
template <int Us>
void add_root_and_children(Checksum& sum) {
    PlyRecord* root = &ply_stack[1];
    add_position(sum, root);
    Move list[WALK_LIST_SIZE];
    Move* end = walk_legal_moves<Us>(list, root, false);
    PlyRecord* child = root + 1;
    child->side = Us ^ 1;
    child->sign = Us == WHITE ? -1 : 1;
    child->neg_sign = -child->sign;
    for (Move* p = list; p != end; ++p) {
        UndoRecord undo;
        walk_make<Us>(*p, &undo);
        root->move = *p;
        add_position(sum, child);
        walk_unmake<Us>(*p, &undo);
    }
}

Checksum file_checksum(const char* file) {
    node_countdown = INT64_MAX / 2;
    Checksum sum;
    for (const std::string& fen : read_positions(file)) {
        if (!load_fen(fen)) {
            ADD_FAILURE() << "not loaded: " << fen;
            continue;
        }
        side_to_move == WHITE ? add_root_and_children<WHITE>(sum) : add_root_and_children<BLACK>(sum);
    }
    return sum;
}

TEST(EvaluationSignature, EveryValueOverTheDataSetsAndTheirChildren) {
    struct Case {
        const char* file;
        long positions;
        uint64_t checksum;
    } cases[] = {
        {"positions.epd", 56443, 0x3f83256bda35eebfull},
        {"tactics.epd", 4650, 0x0d4aa22faeb5c88full},
        {"mates.epd", 1945, 0xd8d91cef4b1d9ea9ull},
        {"perft.epd", 875, 0xbeedf38a43d47ab6ull},
    };
    for (const Case& c : cases) {
        const Checksum sum = file_checksum(c.file);
        EXPECT_EQ(sum.positions, c.positions) << c.file;
        EXPECT_EQ(sum.value, c.checksum) << c.file << std::hex << ": 0x" << sum.value;
    }
}

}  // namespace
