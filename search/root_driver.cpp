// Root driver: root list, restart point, iterative deepening, aspiration windows.
#include "search/root_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/html_log.h"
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

// The root moves of a go with search moves, in figurine form for the HTML diagram: the kept
// ones in green, the legal ones left out in red.
struct RootMoveTexts {
  char kept[4096];
  char excluded[4096];
};
RootMoveTexts root_move_texts;

void start_root_move_texts() {
  std::snprintf(root_move_texts.kept, sizeof root_move_texts.kept, "<font style=\"color:green\">");
  std::snprintf(root_move_texts.excluded, sizeof root_move_texts.excluded, "<font style=\"color:red\">");
}

// Adds the made move m (legal) to one of the texts.
template <int Us> void add_root_move_text(Move m, bool kept) {
  char* text = kept ? root_move_texts.kept : root_move_texts.excluded;
  const size_t used = std::strlen(text);
  // Room is kept for the closing tag.
  const size_t room = sizeof root_move_texts.kept - 8;
  if (used >= room) return;
  const char* figurine = figurine_move_text_checked(m, position.state(), king_attacked<1 - Us>(), Us);
  std::snprintf(text + used, room - used, "%s,`", figurine);
}

// The shorter text (the kept one on a tie) for the diagram; none without search moves.
const char* finish_root_move_texts() {
  if (search_moves[0] == 0) return "";
  for (char* text : {root_move_texts.kept, root_move_texts.excluded}) {
    size_t length = std::strlen(text);
    if (length >= 2 && text[length - 1] == '`') text[length - 2] = 0;
    std::strcat(text, "</font>");
  }
  const bool kept_shorter = std::strlen(root_move_texts.kept) <= std::strlen(root_move_texts.excluded);
  return kept_shorter ? root_move_texts.kept : root_move_texts.excluded;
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
  Move legal_moves[ROOT_MOVES_SIZE];
  bool named[ROOT_MOVES_SIZE];
  int legal_count = 0, named_count = 0;
  const bool texts = html_log && !all_moves;
  if (texts) start_root_move_texts();
  for (Move* m = list; *m && legal_count < ROOT_MOVES_SIZE - 1; m++) {
    UndoRecord undo;
    make_move<Us>(*m, &undo);
    evaluate(&ply_stack[2]);
    learn_gain<Them>(&ply_stack[2]);
    const bool legal = !king_attacked<Us>();
    // Castling out of check is never a root move, whatever the generator produced.
    const bool candidate = legal && !(in_check && is_castling<Us>(*m));
    const bool keep = candidate && (all_moves || is_search_move(*m));
    if (texts && candidate) add_root_move_text<Us>(*m, keep);
    unmake_move<Us>(*m, &undo);
    if (!candidate) continue;
    named[legal_count] = keep;
    legal_moves[legal_count++] = *m;
    named_count += keep;
  }
  // Search moves that are not legal here are left out; when none of them is, every move is
  // searched rather than none.
  const bool every_move = named_count == 0;
  write_html_diagram(texts && !every_move ? finish_root_move_texts() : "");
  Move kept[ROOT_MOVES_SIZE];
  int count = 0;
  for (int i = 0; i < legal_count; i++)
    if (every_move || named[i]) kept[count++] = legal_moves[i];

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
