// The periodic node hook: while a search runs, input, "info time", time and node limits, the
// slave "taking" step and the CPU throttle, every 4096 White moves.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "position/move.h"
#include "search/go.h"
#include "search/node_hook.h"
#include "search/pv_search.h"
#include "search/root_driver.h"
#include "search/root_search.h"

int64_t node_countdown = NODE_CHECK_INTERVAL;
uint64_t node_batches = 1;
uint32_t last_info_ticks = 0;

namespace {

void decide_on_time(uint64_t elapsed) {
  HookTimeState st{};
  st.elapsed = elapsed;
  st.target_time = target_time;
  st.max_time = max_time;
  st.pondering = pondering;
  st.ponderhit_received = ponderhit_received;
  st.best_move = root_moves[0].move;
  st.best_score = root_moves[0].score;
  st.searched_move = ply_stack[1].move;
  st.root_research_active = root_research_active;
  st.root_pv_ply = root_pv_ply;
  st.root_pv_bound = root_pv_bound;
  max_time = hook_time_decision(st, shared_view());
}

// A slave past its time keeps only its best move: the controller is told, the children too.
void take_best_move() {
  char text[8];
  std::strncpy(text, move_text(root_moves[0].move), sizeof text - 1);
  text[sizeof text - 1] = 0;
  send_line_always("taking %d %s", go_id, text);
  send_to_children("take %s", text);
  for (int k = 1; k < ROOT_MOVES_SIZE && root_moves[k].move; k++) root_moves[k] = RootMove{};
  if (!same_move_with_promotion(ply_stack[1].move, root_moves[0].move)) {
    restart_requested = true;
    leave_search();
  }
}

bool out_of_time(uint64_t elapsed) {
  return !pondering && (elapsed >= max_time || elapsed >= (uint64_t)(int64_t)move_time);
}

// The CPU-usage pause, cut short where the move's time ends; a search whose time ran out
// during it ends at once instead of one more batch of nodes later.
void throttle(uint64_t elapsed) {
  uint64_t pause = (uint64_t)(100 - cpu_usage);
  if (!pondering) {
    const uint64_t limit = std::min<uint64_t>(max_time, (uint64_t)(int64_t)move_time);
    pause = elapsed >= limit ? 0 : std::min(pause, limit - elapsed);
  }
  sleep_ms((uint32_t)pause);
  if (out_of_time((uint32_t)(tick_count() - start_ticks))) {
    restart_requested = false;
    leave_search();
  }
}

}  // namespace

void run_node_hook() {
  node_batches += 1;
  node_countdown += NODE_CHECK_INTERVAL;
  // Moves made outside a search (position commands, the best-move output) watch nothing.
  if (!searching) return;
  poll_input();
  const uint64_t elapsed = (uint32_t)(tick_count() - start_ticks);
  if (!is_child) decide_on_time(elapsed);

  const uint32_t now = tick_count();
  if ((uint32_t)(now - last_info_ticks) > 1000) {
    last_info_ticks = now;
    send_line("info time %" PRIu32 " nodes %" PRIu64, (uint32_t)(now - start_ticks), reported_node_count());
  }
  const uint64_t nodes = reported_node_count();
  if (out_of_time(elapsed) || (node_limit >= 0 && nodes > (uint64_t)node_limit)) {
    restart_requested = false;
    leave_search();
  }
  if (slave_count && elapsed > max_time && multipv == 1 && root_moves[1].move) take_best_move();
  if (cpu_usage < 100) throttle(elapsed);
}
