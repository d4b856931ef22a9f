#include "search/hash_table.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint64_t* hash_table = nullptr;
uint64_t hash_entries = 0;
uint64_t hash_mask = 0;
uint32_t* eval_cache = nullptr;
uint64_t eval_cache_mask = 0;

int hash_age = 0;
int replace_priority[256];
bool preserve_analysis = false;

namespace {

void* private_memory = nullptr;  // set when the memory is our own allocation
bool memory_may_clear = true;

bool is_usable_size(uint64_t bytes) {
    uint64_t words = bytes / 8;
    return words >= 8 && (words & (words - 1)) == 0 && bytes % 8 == 0 &&
           words <= SIZE_MAX / 8;
}

void use_memory(void* base, uint64_t bytes, bool may_clear) {
    hash_table = static_cast<uint64_t*>(base);
    hash_entries = bytes / 8;
    hash_mask = hash_entries - 8;
    eval_cache = static_cast<uint32_t*>(base);
    eval_cache_mask = 2 * hash_entries - 9;
    memory_may_clear = may_clear;
}

}  // namespace

bool hash_memory_allocate(uint64_t megabytes) {
    if (megabytes == 0 || megabytes > (SIZE_MAX >> 20)) return false;
    uint64_t bytes = megabytes << 20;
    if (!is_usable_size(bytes)) return false;
    void* memory = allocate_table_memory(static_cast<size_t>(bytes));
    if (!memory) return false;
    hash_memory_release();
    private_memory = memory;
    use_memory(memory, bytes, true);
    return true;
}

bool hash_memory_attach(void* base, uint64_t bytes, bool may_clear) {
    if (!base || !is_usable_size(bytes) || reinterpret_cast<uintptr_t>(base) % 64 != 0) return false;
    hash_memory_release();
    use_memory(base, bytes, may_clear);
    return true;
}

void hash_memory_release() {
    std::free(private_memory);
    private_memory = nullptr;
    hash_table = nullptr;
    eval_cache = nullptr;
    hash_entries = hash_mask = eval_cache_mask = 0;
}

int hash_age_distance(int age_index) { return ((hash_age >> HASH_AGE_SHIFT) - age_index) & 3; }

// Higher means more replaceable: older ages first, within an age the shallower entry. Preserved
// deep entries lie below everything else, so only a bucket full of them gives one up.
void set_hash_age(int age_index) {
    hash_age = (age_index & 3) << HASH_AGE_SHIFT;
    for (int g = 0; g < 4; ++g) {
        int dist = hash_age_distance(g);
        for (int d = 0; d < 64; ++d) {
            int value = (dist + 1) * 256 - d;
            if (dist == 0) value += 254;
            if (preserve_analysis && d >= 22) value = 256 - d;
            replace_priority[g * 64 + d] = value;
        }
    }
}

void clear_hash_table() {
    set_hash_age(0);
    if (hash_table && memory_may_clear) {
        // Word by word as every other access, with the base and the size read once.
        uint64_t* const words = hash_table;
        const uint64_t count = hash_entries;
        // The count is a power of two, at least 8: four words per turn.
        for (uint64_t* w = words; w != words + count; w += 4) {
            __atomic_store_n(w, uint64_t(0), __ATOMIC_RELAXED);
            __atomic_store_n(w + 1, uint64_t(0), __ATOMIC_RELAXED);
            __atomic_store_n(w + 2, uint64_t(0), __ATOMIC_RELAXED);
            __atomic_store_n(w + 3, uint64_t(0), __ATOMIC_RELAXED);
        }
    }
}

void refresh_hash_age(HashEntry e, uint64_t index) {
    if ((e & HASH_AGE_MASK) != static_cast<uint64_t>(hash_age))
        hash_word_store(index, (e & ~HASH_AGE_MASK) | static_cast<uint64_t>(hash_age));
}

namespace {

enum class StoreKind { exact, lower, upper, forced };

// May a store of this kind overwrite an entry of its own position?
template <StoreKind Kind> bool may_overwrite(HashEntry old, int new_depth, bool mark) {
    switch (Kind) {
    case StoreKind::forced: return true;
    case StoreKind::exact: return hash_entry_depth(old) <= new_depth;
    case StoreKind::lower:
        return !hash_entry_is_upper(old) && hash_entry_depth(old) <= new_depth &&
               (!mark || hash_entry_is_marked(old));
    case StoreKind::upper:
        return !hash_entry_is_lower(old) && hash_entry_depth(old) <= new_depth &&
               (!mark || hash_entry_is_marked(old));
    }
    return false;
}

// Most stores meet no entry of their own position: the four words are read once into registers
// and the match test of all four comes first.
template <StoreKind Kind> void store(uint64_t key, HashEntry word, bool mark) {
    const uint64_t bucket = hash_bucket_index(key);
    const int new_depth = hash_entry_depth(word);
    HashEntry slots[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) slots[i] = hash_word_load(bucket + i);

    if (hash_entry_matches(slots[0], key) | hash_entry_matches(slots[1], key) | hash_entry_matches(slots[2], key) |
        hash_entry_matches(slots[3], key)) {
        for (int i = 0; i < 4; ++i) {
            if (!hash_entry_matches(slots[i], key) || !may_overwrite<Kind>(slots[i], new_depth, mark)) continue;
            hash_word_store(bucket + i, word);
            // A new exact result makes the later shallower copies of the position worthless.
            if (Kind == StoreKind::exact || Kind == StoreKind::forced) {
                for (int j = i + 1; j < 4; ++j) {
                    if (hash_entry_matches(slots[j], key) && may_overwrite<Kind>(slots[j], new_depth, mark))
                        hash_word_store(bucket + j, 0);
                }
            }
            return;
        }
    }

    // The most replaceable slot, the last of equals. Priority and slot are packed into one rank,
    // so that the choice is made by maximum instructions: which slot wins is data, and a branch
    // on it is mispredicted at nearly every store.
    int rank = replace_priority[slots[0] & 0xff] * 4;
#pragma GCC unroll 3
    for (int i = 1; i < 4; ++i) rank = std::max(rank, replace_priority[slots[i] & 0xff] * 4 + i);
    hash_word_store(bucket + (rank & 3), word);
}

}  // namespace

void store_hash_word_exact(uint64_t key, HashEntry word) { store<StoreKind::exact>(key, word, false); }
void store_hash_word_lower(uint64_t key, HashEntry word, bool mark) { store<StoreKind::lower>(key, word, mark); }
void store_hash_word_upper(uint64_t key, HashEntry word, bool mark) { store<StoreKind::upper>(key, word, mark); }
void store_hash_word_forced(uint64_t key, HashEntry word) { store<StoreKind::forced>(key, word, false); }
