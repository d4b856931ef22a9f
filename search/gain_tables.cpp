/*
 * Stores the learned move-gain tables and exports White and Black entry points to the lazy static
 * evaluation. After a full evaluation, learn_gain compares the node's positional part with its
 * parent's and moves the previous move's gain halfway toward that change, while non-pawn captures
 * adjust the capture term by captured type and to-square instead. The estimate paths read the same
 * tables to predict a node's positional part, so learning and estimating share them.
 */
#include "search/gain_tables.h"

#include "eval/evaluate.h"
#include "position/position.h"
#include "search/eval_access.h"

int8_t gain_table_w[65536];
int8_t gain_table_b[65536];
int16_t capture_gain_w[8][64];
int16_t capture_gain_b[8][64];

namespace {

constexpr uint64_t MOVE_NOT_CAPTURE = 1ull << 17;
constexpr uint64_t MOVE_BY_PAWN = 1ull << 26;
constexpr int GAIN_LIMIT = 127;

using lazy_eval::captured_type_of;
using lazy_eval::estimate_positional;
using lazy_eval::MoverTables;
using lazy_eval::side_score;
using lazy_eval::take_estimate;
using lazy_eval::to_of;

// `colour` is the side to move at the node; the previous move was the other colour's.
template <int colour>
void learn_gain(PlyRecord* record) {
    constexpr int mover = 1 - colour;
    const PlyRecord* prev = record - 1;
    const uint64_t m = prev->move;
    // Nothing is learned after a null move or from a parent whose positional part was only an
    // estimate.
    if (prev->estimated || m == 0) return;
    // Observed change of the positional part (White's view) in the mover's favour.
    int d = colour == WHITE ? prev->positional - record->positional : record->positional - prev->positional;
    int8_t& gain = MoverTables<mover>::gains[gain_index(m)];
    int16_t& capture_gain = MoverTables<mover>::capture_gains[captured_type_of(m)][to_of(m)];
    if (m & (MOVE_NOT_CAPTURE | MOVE_BY_PAWN)) {
        // A pawn capture's capture term is taken out so the gain learns only the rest.
        if (position.captured_code != 0) d -= capture_gain;
        int g = gain;
        // Moves halfway toward d, truncating: g = 10 and d = 31 give 20; the clamp keeps it within
        // int8_t.
        g += (d - g) / 2;
        gain = static_cast<int8_t>(g < -GAIN_LIMIT ? -GAIN_LIMIT : g > GAIN_LIMIT ? GAIN_LIMIT : g);
    } else {
        int16_t unexplained = static_cast<int16_t>(d - gain);
        // Halfway toward what the gain leaves unexplained: capture_gain 40 and d - gain 20 give
        // 30.
        capture_gain = static_cast<int16_t>((capture_gain + unexplained) / 2);
    }
}

template <int colour>
int static_eval_full(PlyRecord* node) {
    int score = evaluate(node);
    // Negated for Black so static_eval is the side to move's score.
    node->static_eval = colour == WHITE ? score : -score;
    learn_gain<colour>(node);
    return node->static_eval;
}

template <int colour>
int static_eval_estimated(PlyRecord* node) {
    // After a null move the record keeps the value already there.
    if ((node - 1)->move == 0) return node->static_eval;
    const int positional = estimate_positional<colour>(node);
    return take_estimate(node, positional, side_score<colour>(material_part(), positional));
}

}  // namespace

void learn_gain_w(PlyRecord* record) { learn_gain<WHITE>(record); }
void learn_gain_b(PlyRecord* record) { learn_gain<BLACK>(record); }

int material_part() { return material_part_of(position.material_key, position.material_bias); }

int estimate_positional_w(const PlyRecord* node) { return estimate_positional<WHITE>(node); }
int estimate_positional_b(const PlyRecord* node) { return estimate_positional<BLACK>(node); }

int static_eval_full_w(PlyRecord* node) { return static_eval_full<WHITE>(node); }
int static_eval_full_b(PlyRecord* node) { return static_eval_full<BLACK>(node); }
// Whichever form the lazy step took, static_eval holds the result.
int static_eval_cached_w(PlyRecord* node, int beta, int low, int high) {
    lazy_eval::static_eval_lazy<WHITE>(node, beta, low, high, true);
    return node->static_eval;
}
int static_eval_cached_b(PlyRecord* node, int beta, int low, int high) {
    lazy_eval::static_eval_lazy<BLACK>(node, beta, low, high, true);
    return node->static_eval;
}
EvalForm static_eval_lazy_w(PlyRecord* node, int beta, int low, int high) {
    return lazy_eval::static_eval_lazy<WHITE>(node, beta, low, high, true);
}
EvalForm static_eval_lazy_b(PlyRecord* node, int beta, int low, int high) {
    return lazy_eval::static_eval_lazy<BLACK>(node, beta, low, high, true);
}
// The window is off, so beta, low and high are ignored and evaluate never runs.
EvalForm static_eval_cached_or_estimated_w(PlyRecord* node) { return lazy_eval::static_eval_lazy<WHITE>(node, 0, 0, 0, false); }
EvalForm static_eval_cached_or_estimated_b(PlyRecord* node) { return lazy_eval::static_eval_lazy<BLACK>(node, 0, 0, 0, false); }
int static_eval_estimated_w(PlyRecord* node) { return static_eval_estimated<WHITE>(node); }
int static_eval_estimated_b(PlyRecord* node) { return static_eval_estimated<BLACK>(node); }
