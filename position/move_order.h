// Move lists in the order the searches take them: move words sort as unsigned integers, the
// larger word first, and a list ends with 0. No move word is 0, and two equal words are the same
// move, so every list has exactly one sorted order.
#pragma once

#include <cstdint>

#include "position/move.h"

// Two words into descending order.
inline void order_pair(Move& a, Move& b)
{
    const Move high = a > b ? a : b, low = a > b ? b : a;
    a = high;
    b = low;
}

// Puts m into a sorted zero-terminated run: `hole` is the first of GAP free places before the
// run, whose words above m move GAP places up. Returns the place after m.
template <int GAP>
inline Move* insert_word(Move* hole, Move m)
{
    while (hole[GAP] > m) {
        hole[0] = hole[GAP];
        ++hole;
    }
    *hole = m;
    return hole + 1;
}

// Insertion sort of a zero-terminated run into descending unsigned order, worked from the end
// of the run towards its start four words at a time: the four are ordered among themselves,
// then each goes in after the sorted words above it, which move past all the words of the four
// still to place in one step. The terminating zero stops every shift, as no move word is zero;
// equal words are the same word, so the sorted order is the only one there is.
inline void insertion_sort_descending(Move* run, Move* end)
{
    Move* block = end;
    while (block - run >= 4) {
        block -= 4;
        Move a = block[0], b = block[1], c = block[2], d = block[3];
        order_pair(a, b);
        order_pair(c, d);
        order_pair(a, c);
        order_pair(b, d);
        order_pair(b, c);
        insert_word<1>(insert_word<2>(insert_word<3>(insert_word<4>(block, a), b), c), d);
    }
    while (block != run) {  // fewer than four words left at the front
        --block;
        insert_word<1>(block, *block);
    }
}

#if defined(__AVX2__)
constexpr int RANKED_RUN_LIMIT = 256;

// Rank sort in 256-bit integer vectors (built where the processor has them): each word's place
// is the number of words above it, counted without a branch on the data, where the insertion
// sort mispredicts the end of nearly every shift. Equal words would share a place
// and leave another empty: when the places do not add up to 0 + 1 + ... + (n - 1) the run is
// left as it was and false returned.
inline bool rank_sort_descending(Move* run, int n)
{
    typedef int64_t Lanes __attribute__((vector_size(32)));
    constexpr Move FLIP = 1ULL << 63;  // the unsigned order as the signed order the vectors compare
    alignas(32) int64_t flipped[RANKED_RUN_LIMIT];
    alignas(32) int64_t places[RANKED_RUN_LIMIT];
    const int padded = (n + 7) & ~7;
    for (int i = 0; i < n; i++) flipped[i] = static_cast<int64_t>(run[i] ^ FLIP);
    for (int i = n; i < padded; i++) flipped[i] = INT64_MIN;  // below every word, which is not 0
    // Eight words a pass, in two independent counts.
    for (int k = 0; k < padded; k += 8) {
        Lanes low, high, low_place = {0, 0, 0, 0}, high_place = {0, 0, 0, 0};
        __builtin_memcpy(&low, flipped + k, sizeof low);
        __builtin_memcpy(&high, flipped + k + 4, sizeof high);
        for (int j = 0; j < n; j++) {
            const Lanes other = Lanes{} + flipped[j];
            low_place -= low < other;  // a true lane is -1
            high_place -= high < other;
        }
        __builtin_memcpy(places + k, &low_place, sizeof low_place);
        __builtin_memcpy(places + k + 4, &high_place, sizeof high_place);
    }
    int64_t sum = 0;
    for (int i = 0; i < n; i++) sum += places[i];
    if (sum != static_cast<int64_t>(n) * (n - 1) / 2) return false;
    for (int i = 0; i < n; i++) run[places[i]] = static_cast<Move>(flipped[i]) ^ FLIP;
    return true;
}
#endif

// A zero-terminated run into descending unsigned order.
inline void sort_moves_descending(Move* run, Move* end)
{
#if defined(__AVX2__)
    const long n = end - run;
    if (n <= RANKED_RUN_LIMIT && rank_sort_descending(run, static_cast<int>(n))) return;
#endif
    insertion_sort_descending(run, end);
}

// The word at `place` of a zero-terminated quiet run whose largest word the generator put
// first (gen_quiets_unordered_*), where `taken` words of the run were handed out before it.
// Many nodes cut off after their first quiet move: the rest of the run is sorted only when a
// search goes on past it, so the words come in the order a full sort gives. Places are asked
// for in order, each once.
inline Move quiet_in_order(Move* list, int place, int taken)
{
    Move* at = list + place;
    if (taken == 1) {
        Move* end = at;
        while (*end) ++end;
        sort_moves_descending(at, end);
    }
    return *at;
}
