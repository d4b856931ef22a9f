/*
 * Prepares engine state so a test can call a node search directly: hash memory, the FEN's
 * position, new-game tables and phase masks, then a zeroed ply stack whose entries alternate
 * sides, with the root at entry 1 evaluated for its mover.
 */
#include "node_fixture.h"

#include <cstring>

#include "frontend/startup.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"

using namespace by_colour;

PlyRecord* node_search_setup(const char* fen) {
  // The static initialiser allocates only on the first call; if that fails, every later call
  // returns nullptr.
  static const bool allocated = hash_memory_allocate(1);
  if (!allocated || !parse_fen(fen)) return nullptr;
  new_game();
  select_phase_masks();
  std::memset(ply_stack, 0, sizeof(PlyRecord) * PLY_STACK_SIZE);
  for (int i = 0; i < PLY_STACK_SIZE; i++) {
    // Odd entries hold the FEN's side to move: entry 1 (the root) and entry 3 (node_at(2)) are the
    // mover, entry 2 the opponent.
    const int side = (i & 1) ? side_to_move : 1 - side_to_move;
    ply_stack[i].side = side;
    ply_stack[i].sign = side == WHITE ? 1 : -1;
    ply_stack[i].neg_sign = -ply_stack[i].sign;
  }
  PlyRecord* root = &ply_stack[1];
  if (side_to_move == WHITE) {
    root->static_eval = evaluate_for<WHITE>(root);
  } else {
    root->static_eval = evaluate_for<BLACK>(root);
  }
  return root;
}
