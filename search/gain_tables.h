// Learned gain tables: how much a move usually changes the positional part of the evaluation,
// in the mover's favour, and the extra change of captures by captured type and square.
#pragma once

#include <cstdint>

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
bool lazy_estimate_usable(int estimate, int beta, bool previous_estimated, bool captured, int low, int high);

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
