// perft [--engine-generators] [--bishop-promotions] FEN DEPTH [--no-checks] [--divide]
// Counts the leaf nodes of the move tree to DEPTH and prints the count as its last line.
// Moves come from a slow reference generator (tools/reference_moves.h: board walking, every move
// made and tested for the own king, all four promotions); the engine's make and unmake play them.
// With the checks on (the default) every node compares the incrementally kept keys, material key,
// piece-square sum, material_bias and bitboards with a full recomputation from the board words,
// and every unmake must restore the position bit for bit. --no-checks switches them off for
// timing. --engine-generators builds every node's list from the engine's own generators the way
// the search does (tools/engine_walk.h; leaves counted in bulk, no per-node checks), and
// --bishop-promotions adds a bishop promotion beside each queen promotion they produce.
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval_tables.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"
#include "tools/engine_walk.h"
#include "tools/reference_moves.h"

namespace {

using reference::MoveList;
using reference::attacked_by;
using reference::find_king;

struct Options {
  bool checks = true;
  bool divide = false;
  bool engine_generators = false;
  bool bishop_promotions = false;
};
Options options;
uint64_t check_failures = 0;

// ---- per-node checks ----------------------------------------------------------------------------

// The line of moves being walked, for the failure report.
Move line[64];
int line_length = 0;

void fail(const char *what, Move m) {
  if (check_failures++ >= 20) return;
  fprintf(stderr, "check failed: %s after %s; line", what, move_text(m));
  for (int i = 0; i < line_length; ++i) fprintf(stderr, " %s", move_text(line[i]));
  char fen[100];
  board_to_fen(fen);
  fprintf(stderr, "; board now %s\n", fen);
}

int32_t bias_sum() {
  int32_t sum = 0;
  for (int s = 0; s < 64; ++s) {
    int code = word_code(position.at(s));
    if (code == EMPTY || code >= WHITE_KING) continue;
    int slot = code - 2;
    if ((code & ~1) == WHITE_BISHOP && ((DARK_SQUARES >> s) & 1)) slot = SLOT_WHITE_DARK_BISHOP + (code & 1);
    sum += piece_bias[slot];
  }
  return sum;
}

void check_derived_state(int side_to_move_now, Move m) {
  static Position fresh;
  fresh = position;
  refresh_record_state(&fresh, side_to_move_now);
  if (position.key != fresh.key) fail("key", m);
  if (position.pawn_key != fresh.pawn_key) fail("pawn key", m);
  if (position.material_key != fresh.material_key) fail("material key", m);
  if (position.pst_score != fresh.pst_score) fail("piece-square sum", m);
  if (position.material_bias != bias_sum()) fail("material bias", m);
  if (memcmp(position.bitboards, fresh.bitboards, sizeof fresh.bitboards) != 0) fail("bitboards", m);
  if (position.occupied != fresh.occupied) fail("occupied", m);
  if (position.king_square[0] != fresh.king_square[0] || position.king_square[1] != fresh.king_square[1])
    fail("king squares", m);
  for (int i = 0; i < 32; ++i)
    if (position.board[i] || position.board[96 + i]) fail("guard band", m);
}

// Unmake restores everything but captured_code and the key-history entries from the restored
// history_count on, which the made move and the moves below it wrote.
void check_restored(const Position &before, Move m) {
  static Position now;
  now = position;
  now.captured_code = before.captured_code;
  const size_t history = offsetof(Position, key_history);
  const size_t kept = sizeof(uint64_t) * size_t(before.history_count);
  if (memcmp(&now, &before, history) != 0 || memcmp(now.key_history, before.key_history, kept) != 0)
    fail("unmake restores the position", m);
}

// ---- the walk -----------------------------------------------------------------------------------

// Legal moves of the side: each pseudo-legal move is made and kept when the own king is safe.
// Every trial move of the reference generator is taken back before the next, so the position
// before each trial is the one seen on entry.
template <int Us> int legal_moves(MoveList &list) {
  static Position before;
  if (options.checks) before = position;
  return reference::legal_moves<Us>(list, [](Move m) {
    if (options.checks) check_restored(before, m);
  });
}

template <int Us> uint64_t perft(int depth) {
  MoveList list;
  legal_moves<Us>(list);
  if (depth == 1 && !options.checks) return uint64_t(list.count);
  uint64_t nodes = 0;
  static Position saved[64];
  Position &before = saved[depth & 63];
  for (int i = 0; i < list.count; ++i) {
    const Move m = list.moves[i];
    if (options.checks) before = position;
    UndoRecord undo;
    make_move<Us>(m, &undo);
    line[line_length++ & 63] = m;
    if (options.checks) check_derived_state(Us ^ 1, m);
    nodes += depth == 1 ? 1 : perft<Us ^ 1>(depth - 1);
    --line_length;
    unmake_move<Us>(m, &undo);
    if (options.checks) check_restored(before, m);
  }
  return nodes;
}

template <int Us> uint64_t divide(int depth) {
  MoveList list;
  legal_moves<Us>(list);
  uint64_t total = 0;
  for (int i = 0; i < list.count; ++i) {
    UndoRecord undo;
    make_move<Us>(list.moves[i], &undo);
    uint64_t n = depth <= 1 ? 1 : perft<Us ^ 1>(depth - 1);
    unmake_move<Us>(list.moves[i], &undo);
    printf("%s %" PRIu64 "\n", move_text(list.moves[i]), n);
    total += n;
  }
  return total;
}

// Distinct, non-zero material adjustments so that material_bias is really exercised.
void set_test_piece_bias() {
  for (int slot = 0; slot < 12; ++slot) piece_bias[slot] = (slot & 1 ? -1 : 1) * (37 + 11 * slot);
}

// Root moves of the engine's generators with the leaf count below each.
template <int Us> uint64_t engine_divide(int depth) {
  node_countdown = INT64_MAX / 2;
  Move list[WALK_LIST_SIZE];
  PlyRecord *root = &ply_stack[1];
  Move *end = walk_legal_moves<Us>(list, root, options.bishop_promotions);
  uint64_t total = 0;
  for (Move *p = list; p != end; ++p) {
    UndoRecord undo;
    walk_make<Us>(*p, &undo);
    uint64_t n = depth <= 1 ? 1 : walk_perft<Us ^ 1>(depth - 1, root + 1, options.bishop_promotions);
    walk_unmake<Us>(*p, &undo);
    printf("%s %" PRIu64 "\n", move_text(*p), n);
    total += n;
  }
  return total;
}

uint64_t run_engine_generators(int depth) {
  if (!options.divide) return engine_perft(depth, options.bishop_promotions);
  return side_to_move == WHITE ? engine_divide<WHITE>(depth) : engine_divide<BLACK>(depth);
}

}  // namespace

int main(int argc, char **argv) {
  const char *positional[2] = {nullptr, nullptr};
  int positional_count = 0;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--no-checks")) options.checks = false;
    else if (!strcmp(argv[i], "--divide")) options.divide = true;
    else if (!strcmp(argv[i], "--engine-generators")) options.engine_generators = true;
    else if (!strcmp(argv[i], "--bishop-promotions")) options.bishop_promotions = true;
    else if (!strncmp(argv[i], "--", 2) || positional_count == 2) {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    } else {
      positional[positional_count++] = argv[i];
    }
  }
  if (positional_count < 2) {
    fprintf(stderr, "usage: perft [--engine-generators] [--bishop-promotions] FEN DEPTH [--no-checks] [--divide]\n");
    return 2;
  }
  const char *fen = positional[0];
  const int depth = atoi(positional[1]);
  if (depth < 1 || depth > 60) {
    fprintf(stderr, "depth must be 1 to 60\n");
    return 2;
  }
  if (!parse_fen(fen)) return 1;
  set_test_piece_bias();
  // material_bias is kept by make from here on; the set-up of a search fills it the same way.
  position.material_bias = bias_sum();

  auto start = std::chrono::steady_clock::now();
  uint64_t nodes;
  if (options.engine_generators) nodes = run_engine_generators(depth);
  else if (options.divide) nodes = side_to_move == WHITE ? divide<WHITE>(depth) : divide<BLACK>(depth);
  else nodes = side_to_move == WHITE ? perft<WHITE>(depth) : perft<BLACK>(depth);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fprintf(stderr, "%.3f s, %.0f nodes/s%s\n", seconds, seconds > 0 ? nodes / seconds : 0.0,
          options.engine_generators ? " (engine generators)" : options.checks ? " (checks on)" : "");
  if (check_failures) {
    fprintf(stderr, "%" PRIu64 " check failures\n", check_failures);
    return 1;
  }
  printf("%" PRIu64 "\n", nodes);
  return 0;
}
