// Pawn structure and king shelter, cached by pawn-and-king key in the process-private pawn hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "eval/eval_tables.h"
#include "platform/prefetch.h"
#include "position/position.h"

struct PawnHashEntry {
    uint64_t passed_pawns;      // passed pawns of both colours
    uint64_t strong_squares_w;  // White-pawn-supported squares no Black pawn can ever attack
    uint64_t strong_squares_b;
    uint64_t key;               // full pawn_key of the entry, written last
    uint64_t attack_span_w;     // squares White pawns attack now or after advancing
    uint64_t attack_span_b;
    int32_t pawn_score;         // PackedScore without bias, White's point of view
    int32_t shelter_w;          // White's king-shelter penalty (larger is worse for White)
    int32_t shelter_b;
    // Bishop counts and square colours of the entry (MaterialKey bits 34-37 and 48-51). The
    // pawn key cannot tell two bishops of one colour on squares of one colour from none (their
    // keys cancel), yet the bishop terms differ; a probe also compares these bits.
    uint32_t bishops;
};
static_assert(sizeof(PawnHashEntry) == 64, "one pawn-hash entry per cache line");

constexpr int PAWN_HASH_ENTRIES = 8192;
// The block main allocates: the 8192 pawn entries, then as many entries of the king-free
// pawn-structure part that a pawn-entry miss starts from, then a 16-bit tag for each entry of
// both tables (see pawn_entry_tag).
constexpr size_t PAWN_TAGS_OFFSET = 1 << 20;
constexpr size_t PAWN_HASH_BYTES = PAWN_TAGS_OFFSET + 2 * PAWN_HASH_ENTRIES * sizeof(uint16_t);

// Allocates the pawn hash (just over 1 MB) and zeroes it; false when memory is short. It starts a 2 MB block
// on a 2 MB boundary that asks for a huge page: the evaluation starts its loads early, and a load
// that misses the address-translation cache holds up everything after it.
bool allocate_pawn_hash();
// Zeroes every entry (new game).
void clear_pawn_hash();

// 8192 entries; null until allocate_pawn_hash (evaluation still works then, without caching).
extern PawnHashEntry* pawn_hash;

// Bishop counts and square colours of a material key, as an entry keeps them.
inline uint32_t pawn_entry_bishops(uint64_t material_key) {
    return static_cast<uint32_t>(((material_key >> 34) & 0xf) | ((material_key >> 48) & 0xf) << 4);
}

// Squares strictly ahead of the set's squares on their files, from C's side.
template <int C>
uint64_t front_fill(uint64_t set) {
    uint64_t x = C == WHITE ? set << 8 : set >> 8;
    if (C == WHITE) {
        x |= x << 8;
        x |= x << 16;
        x |= x << 32;
    } else {
        x |= x >> 8;
        x |= x >> 16;
        x |= x >> 32;
    }
    return x;
}
// Squares strictly behind the set's squares on their files, from C's side.
template <int C>
uint64_t rear_fill(uint64_t set) {
    return front_fill<C ^ 1>(set);
}

// The king-free structure part of a pawn entry is cached apart, by the pawns themselves, in the
// block's second half. A mix of the two pawn sets gives its slot number (the top bits) and the
// slot's tag (the 16 bits below them).
constexpr int PAWN_STRUCTURE_BITS = 13;
constexpr size_t PAWN_STRUCTURE_ENTRY_BYTES = 64;
inline uint64_t pawn_structure_mix(uint64_t white_pawns, uint64_t black_pawns) {
    return white_pawns * 0x9e3779b97f4a7c15ull ^ black_pawns * 0xc2b2ae3d27d4eb4full;
}
inline size_t pawn_structure_slot(uint64_t mix) { return static_cast<size_t>(mix >> (64 - PAWN_STRUCTURE_BITS)); }
inline size_t pawn_structure_index(uint64_t white_pawns, uint64_t black_pawns) {
    return pawn_structure_slot(pawn_structure_mix(white_pawns, black_pawns));
}

// Tags: a small copy of what each entry holds, kept apart in a 16 KB array that stays in the
// cache. The entry a miss replaces has usually not been read for long, so its line comes from
// memory: a tag that differs tells a miss at once, without waiting for that line. A tag is a
// function of the entry's own contents, 0 for a zeroed entry, and is written with its entry, so
// a differing tag always means a differing entry; an equal one is still checked on the entry.
inline uint16_t* pawn_entry_tags() {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(pawn_hash) + PAWN_TAGS_OFFSET);
}
inline uint16_t pawn_entry_tag(uint64_t pawn_key, uint32_t bishops) {
    return static_cast<uint16_t>((pawn_key >> 48) ^ bishops);
}
inline size_t pawn_entry_index(uint64_t pawn_key) { return (pawn_key >> 8) & (PAWN_HASH_ENTRIES - 1); }

// Starts the loads of the current position's pawn entry and of the structure slot that a miss
// of that entry reads.
inline void warm_pawn_lines() {
    if (pawn_hash == nullptr) return;
    const char* entry = reinterpret_cast<const char*>(&pawn_hash[pawn_entry_index(position.pawn_key)]);
    const char* structure = reinterpret_cast<const char*>(pawn_hash + PAWN_HASH_ENTRIES) +
                            PAWN_STRUCTURE_ENTRY_BYTES * pawn_structure_index(position.bitboards[WHITE_PAWN], position.bitboards[BLACK_PAWN]);
    prefetch_line(entry);
    prefetch_line(structure);
}

// The miss path of evaluate_pawns: computes the entry of the current position and stores it
// when the pawn hash exists.
PawnHashEntry* fill_pawn_entry();

// Entry of the current position, computed and stored on a miss. Inline: every full evaluation
// reads it, and most find it.
inline PawnHashEntry* evaluate_pawns() {
    if (pawn_hash != nullptr) {
        const size_t i = pawn_entry_index(position.pawn_key);
        const uint32_t bishops = pawn_entry_bishops(position.material_key);
        if (pawn_entry_tags()[i] == pawn_entry_tag(position.pawn_key, bishops)) {
            PawnHashEntry* e = &pawn_hash[i];
            if (e->key == position.pawn_key && e->bishops == bishops) return e;
        }
    }
    return fill_pawn_entry();
}

// Computes the entry of the current position from scratch into *entry (no cache involved).
void compute_pawn_entry(PawnHashEntry* entry);

// [pawn square][king square] for a White pawn; a Black pawn reads the colour-mirrored squares.
extern const std::array<std::array<uint8_t, 64>, 64> king_pawn_distance;
extern const std::array<PackedScore, 512> shelter_table;
extern const std::array<PackedScore, 512> storm_table;

// Squares on a line with `king` whose way from it passes a square next to `other_king` (past the
// first such square): a pawn there is further from the king in the pawn terms.
uint64_t blocked_king_paths(int king, int other_king);

// King-shelter penalty of one side from the current position (the pawn entry's shelter_w/_b).
int32_t king_shelter_w();
int32_t king_shelter_b();
