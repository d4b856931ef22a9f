// Every node search kind behind one signature, for tests that hold all kinds to the same rule.
#pragma once
#include <cstring>

#include "position/position.h"
#include "search/node_searches.h"
#include "search/pv_search.h"
#include "search/qsearch.h"
#include "tests/nodes/node_fixture.h"

using NodeSearch = int (*)(int beta, int depth, PlyRecord* record);

struct SearchKind {
    const char* name;
    bool in_check;   // entered only with the side to move in check (or only without)
    int depth;       // half plies, inside the kind's band
    int deep_depth;  // the band's top: enough to reach the ply guard from a few plies below it
    NodeSearch white, black;
};

inline const SearchKind SEARCH_KINDS[] = {
    {"pv", false, 8, 20, [](int b, int d, PlyRecord* r) { return search_pv_w(b - 1, b, d, 0, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_pv_b(b - 1, b, d, 0, r, 0); }},
    {"pv in check", true, 8, 20, [](int b, int d, PlyRecord* r) { return search_pv_w(b - 1, b, d, 1, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_pv_b(b - 1, b, d, 1, r, 0); }},
    {"rescout", false, 8, 20, [](int b, int d, PlyRecord* r) { return search_rescout_w(b, d, 0, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_rescout_b(b, d, 0, r, 0); }},
    {"rescout in check", true, 8, 20, [](int b, int d, PlyRecord* r) { return search_rescout_w(b, d, 1, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_rescout_b(b, d, 1, r, 0); }},
    {"scout", false, 8, 11, [](int b, int d, PlyRecord* r) { return search_scout_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"scout deep", false, 12, 20,
     [](int b, int d, PlyRecord* r) { return search_scout_deep_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_deep_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"scout shallow", false, 3, 5, [](int b, int d, PlyRecord* r) { return search_scout_shallow_w(b, d, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_scout_shallow_b(b, d, r, 0); }},
    {"check", true, 8, 20, [](int b, int d, PlyRecord* r) { return search_check_w(b, d, r, 0, NODE_CUT, 2, 0); },
     [](int b, int d, PlyRecord* r) { return search_check_b(b, d, r, 0, NODE_CUT, 2, 0); }},
    {"check shallow", true, 3, 5, [](int b, int d, PlyRecord* r) { return search_check_shallow_w(b, d, r, 0); },
     [](int b, int d, PlyRecord* r) { return search_check_shallow_b(b, d, r, 0); }},
    {"quiescence", false, 0, 0, [](int b, int d, PlyRecord* r) { return qsearch_w(b, d, r); },
     [](int b, int d, PlyRecord* r) { return qsearch_b(b, d, r); }},
    {"quiescence in check", true, 0, 0, [](int b, int d, PlyRecord* r) { return qsearch_check_w(b, d, r); },
     [](int b, int d, PlyRecord* r) { return qsearch_check_b(b, d, r); }},
};

// A position for the kinds whose check state it has.
struct KindPosition {
    const char* fen;
    bool in_check;
};

// The position of `fen` with the fixture's root record moved to ply index `ply` (odd, so that
// the record's side is the side to move: the fixture presets the odd entries so).
inline PlyRecord* setup_at_ply(const char* fen, int ply) {
    PlyRecord* root = node_search_setup(fen);
    if (!root) return nullptr;
    PlyRecord* record = &ply_stack[ply];
    std::memcpy(static_cast<void*>(record), root, sizeof(PlyRecord));
    return record;
}

inline NodeSearch side_to_move_form(const SearchKind& kind) { return side_to_move == WHITE ? kind.white : kind.black; }
