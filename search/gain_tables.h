// Learned gain tables: how much a move usually changes the positional part of the evaluation,
// in the mover's favour, and the extra change of captures by captured type and square.
#pragma once

#include <cstdint>

#include "eval/evaluate.h"
#include "position/position.h"
#include "search/eval_access.h"
#include "search/ply_record.h"

// Indexed by move & 0xfcff: from * 1024 + (piece type & 3) * 64 + to.
extern int8_t gain_table_w[65536];
extern int8_t gain_table_b[65536];
// [captured piece type][to-square]
extern int16_t capture_gain_w[8][64];
extern int16_t capture_gain_b[8][64];

inline int gain_index(uint64_t move) { return static_cast<int>(move & 0xfcff); }

// Learning from the previous ply's move after a full evaluation of this node.
void learn_gain_w(PlyRecord* record);
void learn_gain_b(PlyRecord* record);

// ---- the lazy static evaluation -----------------------------------------------------------------
// The _w functions serve White-to-move nodes, the _b functions Black-to-move nodes; `node` is the
// node's own record, whose previous record holds the move that led to it.

// Material term of the global position in centipawns (exact at every node).
int material_part();
// Positional part estimated from the previous record and the learned gain of its move.
int estimate_positional_w(const PlyRecord* node);
int estimate_positional_b(const PlyRecord* node);
// Window test: true when an estimate lies far enough from beta to be used instead of evaluate.
// The window widens by 10 after an estimated parent and by 15 after a capture.
inline bool lazy_estimate_usable(int estimate, int beta, bool previous_estimated, bool captured, int low, int high) {
    const int j = previous_estimated ? 10 : -10, k = captured ? 15 : -15;
    return estimate < beta - j - k - low || estimate > beta + j + k + high;
}

// Forms of the static evaluation step; each sets static_eval, positional and estimated and
// returns static_eval. After a null move (previous move 0) the cached and estimated forms keep
// what the parent copied into the record.
int static_eval_full_w(PlyRecord* node);  // evaluate, then learn from the previous move
int static_eval_full_b(PlyRecord* node);
int static_eval_cached_w(PlyRecord* node, int beta, int low, int high);  // cache, estimate or full
int static_eval_cached_b(PlyRecord* node, int beta, int low, int high);
int static_eval_estimated_w(PlyRecord* node);  // always the estimate
int static_eval_estimated_b(PlyRecord* node);

// The same steps telling which form they took, for searches that build the attack maps
// themselves whenever evaluate did not run (inherited: the node answers a null move).
enum class EvalForm { inherited, cached, estimated, full };
EvalForm static_eval_lazy_w(PlyRecord* node, int beta, int low, int high);  // as static_eval_cached_*
EvalForm static_eval_lazy_b(PlyRecord* node, int beta, int low, int high);
// The cached value, else the estimate whatever its value: never evaluate.
EvalForm static_eval_cached_or_estimated_w(PlyRecord* node);
EvalForm static_eval_cached_or_estimated_b(PlyRecord* node);

// The lazy step itself, inline: the searches take it at nearly every node.
namespace lazy_eval {

// Tables of the colour that made a move.
template <int mover>
struct MoverTables {
    static constexpr auto& gains = mover == WHITE ? gain_table_w : gain_table_b;
    static constexpr auto& capture_gains = mover == WHITE ? capture_gain_w : capture_gain_b;
};

inline int captured_type_of(uint64_t move) { return static_cast<int>((move >> 27) & 7); }
inline int to_of(uint64_t move) { return static_cast<int>(move & 63); }

// `colour` is the side to move at the node; the previous move was the other colour's.
template <int colour>
inline int estimate_positional(const PlyRecord* node) {
    constexpr int mover = 1 - colour;
    const PlyRecord* prev = node - 1;
    const uint64_t m = prev->move;
    int change = MoverTables<mover>::gains[gain_index(m)];
    if (position.captured_code != 0) change += MoverTables<mover>::capture_gains[captured_type_of(m)][to_of(m)];
    // The change is in the mover's favour; positional is White's view.
    return mover == WHITE ? prev->positional + change : prev->positional - change;
}

// The side to move's score from a positional part (White's view) and the material term.
template <int colour>
inline int side_score(int material, int positional) {
    int white_view = material + positional;
    if (white_view > EVAL_LIMIT) white_view = EVAL_LIMIT;
    if (white_view < -EVAL_LIMIT) white_view = -EVAL_LIMIT;
    return colour == WHITE ? white_view : -white_view;
}

template <int colour>
inline void take_cached(PlyRecord* node, int material, int cached_positional) {
    node->positional = cached_positional;
    node->static_eval = side_score<colour>(material, cached_positional);
    node->estimated = 0;
}

inline int take_estimate(PlyRecord* node, int estimated_positional, int estimate) {
    node->positional = estimated_positional;
    node->static_eval = estimate;
    node->estimated = 1;
    return estimate;
}

// The cached-or-estimated step. Without `window` the estimate is taken whatever its value, so
// that evaluate never runs.
template <int colour>
inline EvalForm static_eval_lazy(PlyRecord* node, int beta, int low, int high, bool window) {
    if ((node - 1)->move == 0) return EvalForm::inherited;
    const int material = material_part_of(position.material_key, position.material_bias);
    int cached_positional;
    if (probe_eval_cache(position.key, colour, &cached_positional)) {
        take_cached<colour>(node, material, cached_positional);
        return EvalForm::cached;
    }
    const int positional = estimate_positional<colour>(node);
    const int estimate = side_score<colour>(material, positional);
    if (!window ||
        lazy_estimate_usable(estimate, beta, (node - 1)->estimated != 0, position.captured_code != 0, low, high)) {
        take_estimate(node, positional, estimate);
        return EvalForm::estimated;
    }
    if constexpr (colour == WHITE) static_eval_full_w(node);
    else static_eval_full_b(node);
    return EvalForm::full;
}

}  // namespace lazy_eval
