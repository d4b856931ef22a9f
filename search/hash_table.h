// The hash table: 64-byte lines shared by all processes of the engine, each a bucket of four
// 64-bit hash entries followed by eight 32-bit evaluation-cache slots.
#pragma once

#include <cstdint>

#include "platform/prefetch.h"
#include "search/ply_record.h"

// One 64-bit word; 0 is an empty entry.
//   bits 0-5 depth (half plies), 6-7 age, 8-13 to, 14-19 from, 20-33 score + HASH_SCORE_BIAS,
//   34 lower bound, 35 upper bound (both: exact), 36 node-kind mark, 37-63 key bits 37-63.
using HashEntry = uint64_t;
// One 32-bit word: high half key bits 48-63, low half positional part + EVAL_CACHE_BIAS.
using EvalCacheEntry = uint32_t;

struct alignas(64) HashLine {
    HashEntry entries[4];
    EvalCacheEntry eval_cache[8];
};
static_assert(sizeof(HashLine) == 64);

constexpr int EVAL_CACHE_BIAS = 16000;

constexpr uint64_t HASH_DEPTH_MASK = 0x3f;
constexpr int HASH_MAX_DEPTH = 63;
constexpr int HASH_AGE_SHIFT = 6;
constexpr uint64_t HASH_AGE_MASK = 0xc0;
constexpr int HASH_TO_SHIFT = 8;
constexpr int HASH_FROM_SHIFT = 14;
constexpr int HASH_SCORE_SHIFT = 20;
constexpr int HASH_MAX_BIASED_SCORE = 2 * HASH_SCORE_BIAS;  // 16380: the score field's range
constexpr uint64_t HASH_LOWER = 1ull << 34;
constexpr uint64_t HASH_UPPER = 1ull << 35;
constexpr uint64_t HASH_NODE_KIND = 1ull << 36;
constexpr uint64_t HASH_KEY_MASK = ~((1ull << 37) - 1);

// Hash memory. Base of the memory as an array of hash_entries 64-bit words (a power of two,
// at least 8); the bucket of key k starts at word k & hash_mask (hash_mask = hash_entries - 8).
extern uint64_t* hash_table;
extern uint64_t hash_entries;
extern uint64_t hash_mask;
// The same memory in 32-bit units for the evaluation cache (eval_cache_mask = 2 * hash_entries - 9).
extern uint32_t* eval_cache;
extern uint64_t eval_cache_mask;

// Per-process state: current age index times 64, and the replacement priority by an entry's low byte.
extern int hash_age;
extern int replace_priority[256];
extern bool preserve_analysis;  // option "Preserve Analysis"; read when the priorities are rebuilt

// Memory set-up. A private allocation of the given size in MB, or memory mapped by someone else
// (the process pool's shared mapping; may_clear false for a child, which never zeroes it).
// Both return false and keep the previous memory when the size is unusable or allocation fails.
bool hash_memory_allocate(uint64_t megabytes);
bool hash_memory_attach(void* base, uint64_t bytes, bool may_clear);
void hash_memory_release();

// Every shared word is read and written whole, so that no process ever sees a torn word
// (the 32-bit build would otherwise split 64-bit accesses).
inline HashEntry hash_word_load(uint64_t index) {
    return __atomic_load_n(hash_table + index, __ATOMIC_RELAXED);
}
inline void hash_word_store(uint64_t index, HashEntry word) {
    __atomic_store_n(hash_table + index, word, __ATOMIC_RELAXED);
}
inline EvalCacheEntry eval_cache_load(uint64_t slot) {
    return __atomic_load_n(eval_cache + slot, __ATOMIC_RELAXED);
}
inline void eval_cache_store(uint64_t slot, EvalCacheEntry word) {
    __atomic_store_n(eval_cache + slot, word, __ATOMIC_RELAXED);
}

// First word of the bucket of a key.
inline uint64_t hash_bucket_index(uint64_t key) { return key & hash_mask; }

// Warms the cache for a later probe of a key. Integer arithmetic on the address: before the hash
// memory exists the pointer is null and nothing is read.
inline void prefetch_hash_bucket(uint64_t key) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(hash_table) + uintptr_t((key & hash_mask) * 8);
    prefetch_line(reinterpret_cast<const void*>(address));
}

// Field readers.
inline bool hash_entry_matches(HashEntry e, uint64_t key) { return ((e ^ key) & HASH_KEY_MASK) == 0; }
inline int hash_entry_depth(HashEntry e) { return static_cast<int>(e & HASH_DEPTH_MASK); }
inline int hash_entry_age(HashEntry e) { return static_cast<int>((e >> HASH_AGE_SHIFT) & 3); }
inline int hash_entry_score(HashEntry e) {
    return static_cast<int>((e >> HASH_SCORE_SHIFT) & 0x3fff) - HASH_SCORE_BIAS;
}
// The entry's move as from * 1024 + to (0: no move).
inline uint32_t hash_entry_move(HashEntry e) {
    return static_cast<uint32_t>(((e >> HASH_FROM_SHIFT) & 63) << 10 | ((e >> HASH_TO_SHIFT) & 63));
}
inline bool hash_entry_is_lower(HashEntry e) { return (e & HASH_LOWER) != 0; }
inline bool hash_entry_is_upper(HashEntry e) { return (e & HASH_UPPER) != 0; }
inline bool hash_entry_is_marked(HashEntry e) { return (e & HASH_NODE_KIND) != 0; }
inline bool hash_entry_is_exact(HashEntry e) { return (e & (HASH_LOWER | HASH_UPPER)) == (HASH_LOWER | HASH_UPPER); }

void set_hash_age(int age_index);
int hash_age_distance(int age_index);
void clear_hash_table();
void refresh_hash_age(HashEntry e, uint64_t index);

// The word a store writes. Depths are saturated to the 6-bit field (0..63) and biased scores
// clamped to 0..16380, so neither can spill into other fields.
inline HashEntry hash_store_word(uint64_t key, uint32_t move, int depth, int biased_score, uint64_t bounds,
                                 bool mark) {
    if (depth < 0) depth = 0;
    if (depth > HASH_MAX_DEPTH) depth = HASH_MAX_DEPTH;
    if (biased_score < 0) biased_score = 0;
    if (biased_score > HASH_MAX_BIASED_SCORE) biased_score = HASH_MAX_BIASED_SCORE;
    const uint64_t to = move & 63, from = (move >> 10) & 63;
    return static_cast<uint64_t>(hash_age) | static_cast<uint64_t>(depth) | to << HASH_TO_SHIFT |
           from << HASH_FROM_SHIFT | static_cast<uint64_t>(biased_score) << HASH_SCORE_SHIFT | bounds |
           (mark ? HASH_NODE_KIND : 0) | (key & HASH_KEY_MASK);
}

// The stores proper, by kind, of a finished word: which slot it takes (see hash_table.cpp).
void store_hash_word_exact(uint64_t key, HashEntry word);
void store_hash_word_lower(uint64_t key, HashEntry word, bool mark);
void store_hash_word_upper(uint64_t key, HashEntry word, bool mark);
void store_hash_word_forced(uint64_t key, HashEntry word);

// Stores take the score already biased by HASH_SCORE_BIAS. Inline, so that the word is built
// with whatever the caller knows in advance.
inline void store_hash_exact(uint64_t key, uint32_t move, int depth, int biased_score) {
    store_hash_word_exact(key, hash_store_word(key, move, depth, biased_score, HASH_LOWER | HASH_UPPER, false));
}
inline void store_hash_lower(uint64_t key, uint32_t move, int depth, int biased_score) {
    store_hash_word_lower(key, hash_store_word(key, move, depth, biased_score, HASH_LOWER, false), false);
}
inline void store_hash_upper(uint64_t key, uint32_t move, int depth, int biased_score) {
    store_hash_word_upper(key, hash_store_word(key, move, depth, biased_score, HASH_UPPER, false), false);
}
inline void store_hash_lower_marked(uint64_t key, uint32_t move, int depth, int biased_score, bool mark) {
    store_hash_word_lower(key, hash_store_word(key, move, depth, biased_score, HASH_LOWER, mark), mark);
}
inline void store_hash_upper_marked(uint64_t key, uint32_t move, int depth, int biased_score, bool mark) {
    store_hash_word_upper(key, hash_store_word(key, move, depth, biased_score, HASH_UPPER, mark), mark);
}
// Exact entry that displaces every entry of the position; short_move is from * 1024 + to.
constexpr int HASH_FORCED_DEPTH = 120;
inline void store_hash_forced(uint64_t key, uint32_t short_move, int biased_score) {
    store_hash_word_forced(key, hash_store_word(key, short_move, HASH_FORCED_DEPTH, biased_score,
                                                HASH_LOWER | HASH_UPPER, false));
}
