// The full static evaluation and the evaluation cache.
#include "eval/evaluate.h"

#include "search/hash_table.h"

// The low half of a slot holds positional + EVAL_CACHE_BIAS. A biased value of 0 is never
// written, so an empty (zeroed) slot cannot match a key whose top bits happen to be 0.
constexpr int EVAL_CACHE_MIN = 1 - EVAL_CACHE_BIAS;
constexpr int EVAL_CACHE_MAX = 0xffff - EVAL_CACHE_BIAS;

uint64_t eval_cache_slot(uint64_t key, int side) {
    return ((key * 2) & eval_cache_mask) ^ static_cast<uint64_t>(side) ^ 8;
}

bool probe_eval_cache(uint64_t key, int side, int* positional) {
    if (eval_cache == nullptr) return false;
    EvalCacheEntry e = eval_cache_load(eval_cache_slot(key, side));
    if ((e >> 16) != static_cast<uint32_t>(key >> 48) || (e & 0xffff) == 0) return false;
    *positional = static_cast<int>(e & 0xffff) - EVAL_CACHE_BIAS;
    return true;
}

void store_eval_cache(uint64_t key, int side, int positional) {
    if (eval_cache == nullptr || positional < EVAL_CACHE_MIN || positional > EVAL_CACHE_MAX) return;
    EvalCacheEntry e = static_cast<uint32_t>(key >> 48) << 16 | static_cast<uint32_t>(positional + EVAL_CACHE_BIAS);
    eval_cache_store(eval_cache_slot(key, side), e);
}
