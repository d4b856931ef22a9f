// Per-ply search record, the ply stack and the constants every node search shares.
#pragma once

#include <cstdint>
#include <type_traits>

// Scores are centipawns from the side to move. Mates are counted from the root (ply index 1).
constexpr int MATE_VALUE = 8161;         // side to move mated at ply p scores p - MATE_VALUE
constexpr int MATE_THRESHOLD = 8000;     // |score| above this is a mate score
constexpr int SCORE_FLOOR = -8190;       // start value of a best score: below anything a search returns
constexpr int TB_MATE_THRESHOLD = 7860;  // tablebase wins/losses lie beyond this
constexpr int HASH_SCORE_BIAS = 8190;    // hash entries hold score + bias (0..16380)
constexpr int MAX_PLY = 200;             // the deep searches return 0 beyond this ply index
constexpr int ONE_PLY = 2;               // depths are in half plies
constexpr int PLY_STACK_SIZE = 256;
// Every search stops hard at this ply index, whatever its kind, so that a child's record
// (index + 1) and the two-plies-back reads always stay inside ply_stack.
constexpr int HARD_PLY_LIMIT = PLY_STACK_SIZE - 6;
constexpr uint32_t NO_TIME_LIMIT = 0x3ffffff;  // milliseconds

// Flags word of the zero-window and in-check searches.
constexpr uint32_t NODE_NEUTRAL = 0x10;      // neither expected cut nor expected all (passed on)
constexpr uint32_t NODE_FIRST_LINE = 0x1000; // on the first-move line of expected cut ancestors
constexpr uint32_t NODE_CUT = 0x2000;        // expected cut node; inverted for every child
constexpr uint32_t NODE_NO_NULL = 0x4000;    // no null move here; never passed to children
constexpr uint32_t NODE_EXT_UNIT = 0x100000; // one extension re-search on the path
constexpr uint32_t NODE_EXT_LIMIT = 0x300000;// no further extension re-search from this count on

struct PlyRecord {
    uint64_t attacks_w;          // squares attacked by White (evaluate or the attack-map builders)
    uint64_t attacks_b;          // squares attacked by Black
    uint64_t threatened_b;       // Black pieces under threat (Black-to-move nodes)
    uint64_t threatened_w;       // White pieces under threat (White-to-move nodes)
    uint64_t recapture_mask;     // all squares but the blockers on slider lines to the enemy king
    uint64_t killers[2];         // killer moves of this ply, newest first
    int32_t static_eval;         // static evaluation from the side to move's view
    int32_t positional;          // evaluation minus material, White's view (or its estimate)
    int32_t side;                // 0 White, 1 Black to move
    int32_t sign;                // +1 White to move, -1 Black
    int32_t neg_sign;            // -sign
    uint8_t estimated;           // 1: static_eval/positional are a lazy estimate
    int32_t qs_margin;           // margin word of the quiescence searches
    uint64_t move;               // move being searched from here; best move when a PV search returns
    char move_figurine[16];      // figurine text of move, first byte 0 when none
    int32_t extension;           // extension mark of the node
    int32_t depth;               // remaining depth (half plies) the node was searched with
    uint64_t quiet_targets[64];  // per from-square: quiet non-checking destinations left by the first phase
    uint64_t pawn_push_targets;  // quiet non-checking pawn-push destinations left by the first phase
    uint64_t movable_pieces;     // pieces whose quiet moves are still to be generated
};

static_assert(std::is_trivially_copyable_v<PlyRecord> && std::is_trivially_destructible_v<PlyRecord>);

// Entry p belongs to the node at ply index p; the root is entry 1, entry 0 the position before it.
extern PlyRecord ply_stack[PLY_STACK_SIZE];

// Ply index of a record of ply_stack.
inline int ply_index(const PlyRecord* record) { return static_cast<int>(record - ply_stack); }

// The record of the same side's previous node; a node searched on the root record (entry 1) gets
// entry 0, which holds no move, rather than a read before the stack.
inline PlyRecord* two_plies_back(PlyRecord* record) { return ply_index(record) >= 2 ? record - 2 : &ply_stack[0]; }
inline const PlyRecord* two_plies_back(const PlyRecord* record) {
  return ply_index(record) >= 2 ? record - 2 : &ply_stack[0];
}
