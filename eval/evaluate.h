// The full static evaluation and its cache in the hash memory.
#pragma once

#include <cstdint>

#include "search/hash_table.h"

struct PlyRecord;

// Static score of the global position in centipawns from White's point of view. Reads the
// record's side and sign; writes its attacks_w, attacks_b (every piece's attacks, as the
// attack-map builders give them), positional and estimated (0), and stores the positional part
// in the evaluation cache. The score never leaves -EVAL_LIMIT..EVAL_LIMIT.
int evaluate(PlyRecord* ply);

// Static scores stay well inside the non-mate range, below the tablebase-win band as well, so
// that no static score can be read as a mate or tablebase distance.
constexpr int EVAL_LIMIT = 7800;

// Evaluation-cache slot (32-bit index into eval_cache) of a position key and side to move.
inline uint64_t eval_cache_slot(uint64_t key, int side) {
    return ((key * 2) & eval_cache_mask) ^ static_cast<uint64_t>(side) ^ 8;
}
// Looks the position up in the evaluation cache: true and the positional part when the slot holds
// this key. A slot that was never written never matches (the stored low half is never 0).
// Inline: the search probes before nearly every static evaluation.
inline bool probe_eval_cache(uint64_t key, int side, int* positional) {
    if (eval_cache == nullptr) return false;
    EvalCacheEntry e = eval_cache_load(eval_cache_slot(key, side));
    if ((e >> 16) != static_cast<uint32_t>(key >> 48) || (e & 0xffff) == 0) return false;
    *positional = static_cast<int>(e & 0xffff) - EVAL_CACHE_BIAS;
    return true;
}
// Stores a positional part; a value that does not fit the slot's low half is not stored.
void store_eval_cache(uint64_t key, int side, int positional);
