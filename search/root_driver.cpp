// Root driver: root list, restart point, iterative deepening, aspiration windows.
#include "search/root_driver.h"

#include <algorithm>
#include <cstring>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "position/fen.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"
#include "search/root_search.h"

using namespace by_colour;

jmp_buf restart_point;
bool restart_requested = false;
bool restart_point_armed = false;
int iteration_depth = 0;
bool iteration_time_up = false;
bool sample_output = false;

namespace {

constexpr int MAX_ITERATION_DEPTH = 126;
constexpr uint64_t HASH_MOVE_MARK = 0x8000008000000000ULL;
constexpr int ROOT_LIST_SIZE = 320;
// A jump request that came while the restart point was not set yet.
bool leave_pending = false;

template <int Us> void preset_ply_stack() {
  // Entry 1 is the root; the sides alternate from entry to entry over the whole stack.
  for (int i = 0; i < PLY_STACK_SIZE; i++) {
    const int side = (i & 1) ? Us : 1 - Us;
    ply_stack[i].side = side;
    ply_stack[i].sign = side == WHITE ? 1 : -1;
    ply_stack[i].neg_sign = -ply_stack[i].sign;
  }
  ply_stack[0].move = 0;
}

bool is_search_move(Move m) {
  for (int i = 0; i < MAX_SEARCH_MOVES && search_moves[i]; i++)
    if (same_move_with_promotion(search_moves[i], m)) return true;
  return false;
}

// Fills root_moves with the legal moves of the root (filtered by the go's search moves), the
// hash move first, the rest by their keys. False when there is no root move.
template <int Us> bool prepare_root() {
  constexpr int Them = 1 - Us;
  preset_ply_stack<Us>();
  PlyRecord* root = &ply_stack[1];
  root->static_eval = evaluate_for<Us>(root);
  learn_gain<Us>(root);
  std::memset(root_moves, 0, sizeof root_moves);

  Move list[ROOT_LIST_SIZE] = {};
  gen_first_phase<Us>(list, root, 0, 0);
  Move* end = list + count_moves(list);
  gen_underpromotions<Us>(end, root);
  end += count_moves(end);
  gen_quiets<Us>(end, root, 0);

  const bool in_check = king_attacked<Us>();
  const bool all_moves = search_moves[0] == 0;
  Move kept[ROOT_MOVES_SIZE];
  int count = 0;
  for (Move* m = list; *m && count < ROOT_MOVES_SIZE - 1; m++) {
    UndoRecord undo;
    make_move<Us>(*m, &undo);
    evaluate(&ply_stack[2]);
    learn_gain<Them>(&ply_stack[2]);
    const bool legal = !king_attacked<Us>();
    unmake_move<Us>(*m, &undo);
    // Castling out of check is never a root move, whatever the generator produced.
    if (!legal || (in_check && is_castling<Us>(*m))) continue;
    if (all_moves || is_search_move(*m)) kept[count++] = *m;
  }

  Move hash_move = 0;
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (hash_entry_matches(e, key) && hash_entry_move(e)) hash_move = decode_hash_move<Us>(hash_entry_move(e));
  }
  if (count <= 1) {
    target_time = 50;
    max_time = 50;
  } else {
    for (int i = 0; i < count; i++)
      if (hash_move && same_move_with_promotion(kept[i], hash_move)) kept[i] |= HASH_MOVE_MARK;
    for (int i = 1; i < count; i++)
      for (int k = i; k > 0 && kept[k] > kept[k - 1]; k--) std::swap(kept[k], kept[k - 1]);
  }
  for (int i = 0; i < count; i++) root_moves[i].move = kept[i];
  if (count == 0) {
    root_moves[0].score = in_check ? 1 - MATE_VALUE : 0;
    return false;
  }
  return true;
}

template <int Us> void run_iterations() {
  for (int j = (depth_limit & 1) ? 3 : 2; j < MAX_ITERATION_DEPTH; j += 2) {
    iteration_depth = j;
    if (kelm_mode && j >= 22) sample_output = true;
    if (j >= 8) send_line("info depth %d", j / 2 - 3);
    if constexpr (Us == WHITE) search_aspiration_w(j);
    else search_aspiration_b(j);
    ponderhit_received = false;
    poll_input();
    if (j >= depth_limit) return;
    const uint64_t nodes = std::min<uint64_t>(reported_node_count(), INT64_MAX);
    if ((int64_t)nodes > iteration_node_limit) return;
    const uint64_t elapsed = (uint32_t)(tick_count() - start_ticks);
    const uint64_t p = iteration_time_percentage(shared_view(), root_moves[0].move);
    if (iteration_may_continue(elapsed, target_time, max_time, move_time, p)) {
      if (iteration_time_up && !pondering) return;
    } else {
      iteration_time_up = true;
      if (!pondering) return;
    }
  }
}

// Flags a jump can leave set, and the game position the search left in mid-tree.
void recover_after_jump() {
  restart_point_armed = false;
  leave_pending = false;
  root_research_active = false;
  publish_current_move(0);
  root_pv_ply = 256;
  apply_position_command(position_command, html_move_rows);
}

template <int Us> void drive_search() {
  restart_point_armed = false;
  leave_pending = false;
  if (!prepare_root<Us>()) return;
  for (;;) {
    if (setjmp(restart_point) == 0) {
      restart_point_armed = true;
      if (!leave_pending) {
        run_iterations<Us>();
        restart_point_armed = false;
        return;
      }
    }
    recover_after_jump();
    if (!restart_requested) return;
  }
}

}  // namespace

void leave_search() {
  if (restart_point_armed) longjmp(restart_point, 1);
  leave_pending = true;
}

void search_aspiration_w(int depth) { run_aspiration(depth, root_moves[0].score, multipv, min_score, search_root_w); }
void search_aspiration_b(int depth) { run_aspiration(depth, root_moves[0].score, multipv, min_score, search_root_b); }
void drive_search_w() { drive_search<WHITE>(); }
void drive_search_b() { drive_search<BLACK>(); }
