// Move lists in the order the searches take them: move words sort as unsigned integers, the
// larger word first, and a list ends with 0. No move word is 0, and two equal words are the same
// move, so every list has exactly one sorted order.
#pragma once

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
inline void sort_moves_descending(Move* run, Move* end)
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
