// Calling a node search directly, outside "go": the engine state a search expects and the ply
// stack of a root at entry 1.
#pragma once
#include "search/ply_record.h"

// Hash memory (allocated once), a cleared hash and the tables of a new game, the position of
// `fen`, the phase masks of that position, and a ply stack whose entries alternate sides from
// the root at entry 1 on. The root record holds the full evaluation. Returns the root record,
// or nullptr when the FEN does not parse.
PlyRecord* node_search_setup(const char* fen);

// The record of the node reached after `plies` moves from the root.
inline PlyRecord* node_at(int plies) { return &ply_stack[1 + plies]; }
