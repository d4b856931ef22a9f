// The root search: every root move once per aspiration window, the lines kept best first.
#include "search/root_search.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/exchange_area.h"
#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/node_hook.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"
#include "search/root_driver.h"
#include "search/node_searches.h"
#include "tablebase/tb_services.h"

using namespace by_colour;

// Records are kept best first, a zero move ends the list, and every record must stay trivially
// destructible because a jump to the restart point can leave a search at any time.
RootMove root_moves[ROOT_MOVES_SIZE];
// Reset to SCORE_FLOOR at the start of every root search and raised only once all shown lines are
// filled at the current depth.
int root_best_score = SCORE_FLOOR;
bool root_research_active = false;
static_assert(std::is_trivially_destructible_v<RootMove>);

// Every call copies each process slot into one static array, so the returned view stays readable
// after return but the next call overwrites it.
SharedView shared_view() {
  static SearchSlot slots[MAX_PROCESSES + 1];
  const SharedResults& r = *shared_results;
  // At least two slots are read: with process_count 0 the clamp gives 2, with process_count 3 it
  // gives 4.
  const int count = std::clamp(process_count + 1, 2, MAX_PROCESSES + 1);
  for (int k = 0; k < count; k++) {
    const ProcessSlot& p = r.slots[k];
    slots[k] = SearchSlot{shared_load(p.best_move), shared_load(p.current_move), shared_load_int(p.score),
                          shared_load_int(p.depth)};
  }
  SharedView v{};
  v.main_best_move = shared_load(r.main_best_move);
  v.main_best_score = shared_load_int(r.main_best_score);
  v.p3_best_move = shared_load(r.p3_best_move);
  v.p3_best_score = shared_load_int(r.p3_best_score);
  v.p3_second_move = shared_load(r.p3_second_move);
  v.p3_second_score = shared_load_int(r.p3_second_score);
  v.slots = slots;
  v.slot_count = count;
  return v;
}

namespace {
void clear_slot(ProcessSlot& slot) {
  for (uint64_t* field : {&slot.current_move, &slot.best_move, &slot.score, &slot.depth}) shared_store(*field, 0);
}
}  // namespace

void publish_current_move(uint64_t move) { shared_store(own_process_slot().current_move, move); }

// Process 0 also clears process 3's lines, so a search never reads them left over from an earlier
// go.
void clear_shared_results_for_go() {
  SharedResults& r = *shared_results;
  if (process_index == 3) {
    for (uint64_t* field : {&r.p3_best_score, &r.p3_best_move, &r.p3_depth, &r.p3_second_score, &r.p3_second_move,
                            &r.p3_second_depth})
      shared_store(*field, 0);
  }
  if (process_index == 0) {
    for (uint64_t* field : {&r.main_best_score, &r.main_best_move, &r.main_depth, &r.p3_best_score, &r.p3_best_move,
                            &r.p3_depth, &r.p3_second_score, &r.p3_second_move, &r.p3_second_depth})
      shared_store(*field, 0);
    const int last = std::clamp(process_count, 0, MAX_PROCESSES);
    // Slots 0 to process_count inclusive are cleared, the same range shared_view reads once
    // process_count is 1 or more.
    for (int k = 0; k <= last; k++) clear_slot(r.slots[k]);
  }
  clear_slot(own_process_slot());
}

double process_speedup_factor() {
  static const double FACTORS[16] = {1.0, 1.7, 2.21, 2.8, 3.2, 3.5, 4.2, 4.4, 4.7, 5.0, 5.3, 5.6, 5.8, 6.0, 6.2, 6.4};
  // process_count 1 gives 1.0 and 4 gives 2.8; 0 or below gives 1.0, and 16 or more gives 6.4.
  return FACTORS[std::clamp(process_count - 1, 0, 15)];
}

uint64_t reported_node_count() {
  // Nodes are counted down in batches of 4096. For example, 3 batches with 1000 left give 11288
  // made; with process_count 2 that is 11288 × 1.7 / 7, which shows as 2741.
  const double made = (double)node_batches * 4096.0 - (double)node_countdown;
  const double shown = made * process_speedup_factor() / 7.0;
  // A result that is zero, negative or not a number shows as 0, and one at or above 2^64 is
  // capped, so the conversion below always gets a value it can hold.
  if (!(shown > 0)) return 0;
  if (shown >= 18446744073709551615.0) return UINT64_MAX;
  return (uint64_t)shown;
}

namespace {

int clamped_multipv() { return std::clamp(multipv, 1, ROOT_MOVES_SIZE); }

// The tick difference is cut to 32 bits before it is widened.
uint64_t elapsed_ms() { return (uint32_t)(tick_count() - start_ticks); }

bool randomizer_marked(uint64_t key) {
  // Key bits 3 to 24 pick a byte and the low three bits pick a bit in it; without a bitmap no key
  // is marked.
  return randomizer_bitmap && (randomizer_bitmap[(key >> 3) & 0x3fffff] >> (key & 7) & 1);
}

void send_slave_line(int depth, int score, uint64_t nodes, const char* pv) {
  send_line_always("%d %d %d %" PRIu64 " %s", go_id, depth, score, nodes, pv);
}

void send_current_lines(int depth) {
  const int shown = clamped_multipv();
  // Nothing is sent below depth 8, and the loop stops at the first empty record or the first
  // record older than depth - 2.
  for (int k = 0; k < shown && depth >= 8 && root_moves[k].move && root_moves[k].depth >= depth - 2; k++) {
    RootMove copy = root_moves[k];
    send_pv_info(copy, k, false);
  }
}

// Moves the record of the move that just beat alpha up to its place and fills it.
template <int Us> int store_new_line(int i, Move m, int depth, int e, int beta) {
  // The new record rises past every record that is shallower or scores lower. For example, with
  // depths 10, 10, 8 and scores 50, 30, 40, a score of 35 at depth 10 from index 2 lands at index
  // 1. The shifting overwrites the old record at i.
  int k = i;
  while (k > 0 && (root_moves[k - 1].depth < depth || root_moves[k - 1].score < e)) {
    root_moves[k] = root_moves[k - 1];
    k--;
  }
  RootMove& r = root_moves[k];
  r.move = m;
  r.depth = depth;
  r.score = e;
  // Nothing scores above the top of the full window (a table's mate on the root move): a move
  // that reaches it has its exact score, and no wider window will follow to confirm it.
  r.lower = e >= beta && e < MATE_VALUE - 1;
  r.upper = 0;
  r.time = elapsed_ms() + 1;
  r.nodes = reported_node_count();
  r.tb_hits = tb_hits;
  // The line's HTML form only serves the HTML log.
  r.html_pv[0] = 0;
  char* html = html_log ? r.html_pv : nullptr;
  const char* pv = build_pv_text(Us, m, &ply_stack[1], slave_count ? 15 : 30, 14, true, html, i >= multipv, false);
  // Longer text is cut, and the terminator is written separately because strncpy leaves none when
  // it cuts.
  std::strncpy(r.pv, pv, sizeof r.pv - 1);
  r.pv[sizeof r.pv - 1] = 0;
  return k;
}

void publish_line(uint64_t& score, uint64_t& move, uint64_t& depth, const RootMove& line) {
  shared_store_int(score, line.score);
  shared_store(move, line.move);
  shared_store_int(depth, line.depth);
}

// What the other processes read of this search after a new line: the main process's and
// process 3's best lines (process 3 also its second) once they are 8 half plies deep, and
// every process's own slot.
void publish_best_lines() {
  SharedResults& r = *shared_results;
  if (root_moves[0].depth >= 8) {
    if (process_index == 0) publish_line(r.main_best_score, r.main_best_move, r.main_depth, root_moves[0]);
    if (process_index == 3) {
      publish_line(r.p3_best_score, r.p3_best_move, r.p3_depth, root_moves[0]);
      publish_line(r.p3_second_score, r.p3_second_move, r.p3_second_depth, root_moves[1]);
    }
  }
  ProcessSlot& own = own_process_slot();
  shared_store(own.best_move, root_moves[0].move);
  shared_store_int(own.score, root_moves[0].score);
  shared_store_int(own.depth, root_moves[0].depth);
  shared_store(own.current_move, 0);
}

// The main move failed low: its line is walked from the hash table all the same, each ply
// evaluated and learned from as in every walk, so the search learns alike with the HTML log
// open or closed. Only the log's row of the move depends on the log.
template <int Us> void walk_failed_low_line(Move m, int depth, int alpha) {
  // One static buffer serves every call; its row is handed to prepare_html_row straight away.
  static char html[HTML_PV_CHARS];
  char* row_text = html_log ? html : nullptr;
  build_pv_text(Us, m, &ply_stack[1], slave_count ? 5 : 30, 14, true, row_text, false, true);
  if (row_text) prepare_html_row(m, depth, alpha, elapsed_ms() + 1, row_text);
}

// A child process searches the moves outside the shown lines in its own shuffled order.
void shuffle_unshown_moves() {
  // Only adjacent records from index clamped_multipv() on are swapped, each with chance one half,
  // for 20 rounds; the shown lines keep their places and the first empty record ends each round.
  for (int round = 0; round < 20; round++)
    for (int k = clamped_multipv() + 1; k < ROOT_MOVES_SIZE && root_moves[k].move; k++)
      if ((std::rand() & 0x7fff) & 1) std::swap(root_moves[k - 1], root_moves[k]);
}

}  // namespace

template <int Us> int search_root(int alpha, int beta, int depth) {
  constexpr int Them = 1 - Us;
  html_failed_row[0] = 0;
  html_pending_sample[0] = 0;
  root_best_score = SCORE_FLOOR;
  int root_tb = 0;
  const bool probe_tb = board_piece_count() <= tb_max_pieces;
  // root_tb keeps the root's own table score for the check on each move's table score below.
  if (probe_tb) tb_probe(&root_tb, Us);

  if (tovi_mode) {
    char moves[ROOT_MOVES_SIZE * 6 + 1] = "";
    size_t length = 0;
    // Below depth 14 the loop does not run and an empty move list is sent.
    for (int i = 0; depth >= 14 && i < ROOT_MOVES_SIZE && root_moves[i].move; i++)
      length += std::snprintf(moves + length, sizeof moves - length, " %s", move_text(root_moves[i].move));
    send_line("info allmoves%s", moves);
  }

  for (int i = 0; i < ROOT_MOVES_SIZE && root_moves[i].move; i++) {
    const Move m = root_moves[i].move;
    int r = 0;
    // In slave mode 2 with two lines, a first move that leads the second by more than 120 is
    // searched 2 shallower.
    if (slave_mode == 2 && multipv == 2 && i == 0 && root_moves[0].score > root_moves[1].score + 120) r = 2;
    ply_stack[1].move = m;
    if (depth >= 28 && elapsed_ms() > 1000) send_line("info currmove %s currmovenumber %d", move_text(m), i + 1);

    UndoRecord undo;
    make_move<Us>(m, &undo);
    // On marked positions the window is shifted by w and e = -(w + v) lowers the move's score by
    // w. For example, with w 20 and v -50, e is 30 instead of 50.
    const int w = randomizer_marked(position.key) ? randomizer_threshold : 0;
    const bool child_in_check = king_attacked<Them>();
    // The root move's text for the HTML sample rows, which alone read it.
    if (depth >= 8 && html_log) keep_figurine_text(&ply_stack[1], m, child_in_check, Us);
    // A checking root move costs 1 instead of 2: at depth 20 it is searched at 19 rather than 18.
    const int E = child_in_check ? 1 : 2;
    const int d = depth - E;
    PlyRecord* child = &ply_stack[2];
    int e;
    int tb_score;
    if (probe_tb && tb_probe(&tb_score, Them)) {
      tb_hits += 14;
      e = -tb_score;
      // When the root itself is a table win and only one line is shown, a move that reaches no
      // more than the root's table score counts as 0.
      if (root_tb > 0 && e <= root_tb && multipv == 1) e = 0;
    } else if (depth <= 3 ||
               (root_moves[i].depth >= depth - 2 && root_moves[i].score > alpha && i < multipv)) {
      if (sample_output) send_line("info sample %s issearching", move_text(m));
      publish_current_move(m);
      // 256 is the root_pv_ply for which the node hook's time rule takes no bound lower than the
      // best score.
      root_pv_ply = 256;
      root_research_active = true;
      int v = search_pv<Them>(-(beta + w), -(alpha + w), d - r, child_in_check, child, 3);
      root_research_active = false;
      e = -(w + v);
      // The failed first move is shown once as an upper bound, and then its record is put back
      // unchanged.
      if (display_upperbounds && i == 0 && e <= alpha) {
        const RootMove saved = root_moves[0];
        RootMove& r0 = root_moves[0];
        r0.move = m;
        r0.depth = depth;
        r0.score = e;
        r0.lower = 0;
        r0.upper = 1;
        r0.time = elapsed_ms() + 1;
        r0.nodes = reported_node_count();
        r0.tb_hits = tb_hits;
        send_current_lines(depth);
        root_moves[0] = saved;
      }
      if (always_score_main_move) {
        // The child's upper limit of 30000 removes the root's lower limit, so a move that failed
        // low gets a real score instead of a bound.
        v = search_pv<Them>(-(beta + w), 30000, d - r, child_in_check, child, 3);
        e = -(w + v);
      }
      if (e <= alpha && slave_count && i == 0 && depth >= 20 && r == 0 && multipv == 1)
        send_slave_line(depth, e - 10, reported_node_count(), root_moves[0].pv);
    } else {
      // The expected reply to m, walked from the hash table (m is on the board).
      if (sample_output)
        send_line("info sample isworse %s %s", move_text2(m),
                  build_pv_text(Us, 0, &ply_stack[1], 1, 1, false, nullptr, false, false));
      const int bound = -(alpha + w);
      int v = search_zero_window_child<Them>(bound, d, child_in_check, child, E, 0, NODE_CUT | NODE_FIRST_LINE);
      e = -(w + v);
      // A zero-window pass at alpha first; only a move that beats it is checked again by the
      // rescout, and only a move that still beats it gets the full-window search.
      if (e > alpha) {
        root_research_active = true;
        publish_current_move(m);
        if (sample_output) send_line("info sample %s isunclear", move_text(m));
        v = search_rescout<Them>(bound, d, child_in_check, child, 0);
        e = -(w + v);
        if (e > alpha) {
          if (sample_output) send_line("info sample %s isbetter", move_text(m));
          root_pv_ply = 256;
          v = search_pv<Them>(-(beta + w), -(alpha + w), d, child_in_check, child, 1);
          e = -(w + v);
        }
        root_research_active = false;
      }
    }
    unmake_move<Us>(m, &undo);

    const RootMove& shown = root_moves[i];
    // Only a move shown as best within two iterations and above alpha, which now fails low, has
    // its line walked.
    if (i == 0 && depth >= 8 && shown.depth >= depth - 2 && shown.score > alpha && e <= alpha)
      walk_failed_low_line<Us>(m, depth, alpha);
    // Only a move whose record still sits at index i is stored.
    if (e > alpha && root_moves[i].move == m) {
      const int k = store_new_line<Us>(i, m, depth, e, beta);
      publish_best_lines();
      if (slave_count && k == 0 && depth >= 20 && r == 0 && multipv == 1)
        send_slave_line(depth, e, root_moves[0].nodes, root_moves[0].pv);
      if (slave_mode == 2 && k == 1 && i == 1 && depth >= 20 && multipv == 2 &&
          root_moves[0].score > root_moves[1].score + 120)
        send_slave_line(depth, e, root_moves[1].nodes, root_moves[1].pv);
      send_current_lines(depth);
      // Lines more than multipv_cp below the best need no exact score: with a best of 100 and
      // multipv_cp 50, alpha becomes at least 50.
      alpha = std::max(alpha, root_moves[0].score - multipv_cp);
      const RootMove& last_shown = root_moves[clamped_multipv() - 1];
      // Once the last shown line is filled at this depth, later moves must beat its score to enter
      // the list.
      if (last_shown.move && last_shown.depth == depth && last_shown.score > alpha) {
        alpha = last_shown.score;
        root_best_score = alpha;
      }
      // A fail high ends the pass, and the remaining moves keep their old records.
      if (alpha >= beta) break;
    }
    publish_current_move(0);
  }
  if (is_child) shuffle_unshown_moves();
  if (depth >= 8) {
    const uint64_t elapsed = elapsed_ms();
    const uint64_t nodes = reported_node_count();
    char line[128];
    // The shown depth is depth / 2 - 3, so internal depth 20 shows as 7.
    format_iteration_summary(line, sizeof line, depth / 2 - 3, elapsed + 1, nodes, tb_hits);
    send_line("%s", line);
  }
  // The return value is the raised alpha, and it stays the alpha passed in when no move beat it.
  return alpha;
}

template int search_root<WHITE>(int, int, int);
template int search_root<BLACK>(int, int, int);
// These plain functions match the root_search pointer type that run_aspiration takes.
int search_root_w(int alpha, int beta, int depth) { return search_root<WHITE>(alpha, beta, depth); }
int search_root_b(int alpha, int beta, int depth) { return search_root<BLACK>(alpha, beta, depth); }
