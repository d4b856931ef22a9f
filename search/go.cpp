// start_search and the "go" command: one search from set-up to the best move.
#include "search/go.h"

#include <algorithm>
#include <cstdlib>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "frontend/process_pool.h"
#include "platform/platform.h"
#include "position/move.h"
#include "position/position.h"
#include "position/fen.h"
#include "search/best_move.h"
#include "search/hash_table.h"
#include "search/node_hook.h"
#include "search/phase_settings.h"
#include "search/pv_search.h"
#include "search/root_driver.h"
#include "search/root_search.h"
#include "tablebase/tb_services.h"

uint64_t target_time = NO_TIME_LIMIT;
uint64_t max_time = NO_TIME_LIMIT;
int move_time = (int)NO_TIME_LIMIT;
int depth_limit = NO_DEPTH_LIMIT;
int64_t node_limit = NO_NODE_LIMIT;
int64_t iteration_node_limit = NO_NODE_LIMIT;
int min_score = DEFAULT_MIN_SCORE;
uint64_t largest_clock = 0;
uint32_t start_ticks = 0;
uint64_t ponder_key = 0;
bool bestmove_pending = false;
bool searching = false;
bool pondering = false;
bool ponderhit_received = false;
bool play_mode = false;
bool goe_mode = false;
int slave_count = 0;
int go_id = 0;
uint64_t search_moves[MAX_SEARCH_MOVES + 1] = {};
bool clock_given = false;

namespace {

// Per piece slot (code - 2, dark bishops in 10 and 11): the option it normally takes and the
// option it takes with the colours swapped, and the base value k of the piece.
struct BiasSlot {
  int option, swapped_option, base;
  bool white;
};
constexpr BiasSlot BIAS_SLOTS[12] = {
    {CP_WHITE_PAWN, CP_BLACK_PAWN, 3, true},
    {CP_BLACK_PAWN, CP_WHITE_PAWN, 3, false},
    {CP_WHITE_KNIGHT, CP_BLACK_KNIGHT, 9, true},
    {CP_BLACK_KNIGHT, CP_WHITE_KNIGHT, 9, false},
    {CP_WHITE_KING_BISHOP, CP_BLACK_KING_BISHOP, 9, true},   // White bishop on a light square
    {CP_BLACK_QUEEN_BISHOP, CP_WHITE_QUEEN_BISHOP, 9, false},  // Black bishop on a light square
    {CP_WHITE_ROOK, CP_BLACK_ROOK, 15, true},
    {CP_BLACK_ROOK, CP_WHITE_ROOK, 15, false},
    {CP_WHITE_QUEEN, CP_BLACK_QUEEN, 30, true},
    {CP_BLACK_QUEEN, CP_WHITE_QUEEN, 30, false},
    {CP_WHITE_QUEEN_BISHOP, CP_BLACK_QUEEN_BISHOP, 9, true},  // White bishop on a dark square
    {CP_BLACK_KING_BISHOP, CP_WHITE_KING_BISHOP, 9, false},   // Black bishop on a dark square
};

constexpr uint64_t DARK_SQUARES = 0xaa55aa55aa55aa55ULL;

int32_t material_bias_of_board() {
  int32_t sum = 0;
  for (int code = WHITE_PAWN; code <= BLACK_QUEEN; code++) {
    uint64_t set = position.bitboards[code];
    if (code == WHITE_BISHOP || code == BLACK_BISHOP) {
      const int colour = code & 1;
      sum += piece_bias[code - 2] * count_squares(set & ~DARK_SQUARES);
      sum += piece_bias[10 + colour] * count_squares(set & DARK_SQUARES);
    } else {
      sum += piece_bias[code - 2] * count_squares(set);
    }
  }
  return sum;
}

void send_children_go_line(int contempt) {
  char line[COMMAND_CHARS];
  int used = std::snprintf(line, sizeof line, "go contempt %d date %d %sinfinite%s", contempt, hash_age >> 6,
                           play_mode ? "playmode " : "", search_moves[0] ? " searchmoves" : "");
  for (int i = 0; i < MAX_SEARCH_MOVES && search_moves[i] && used < (int)sizeof line - 8; i++)
    used += std::snprintf(line + used, sizeof line - used, " %s", move_text(search_moves[i]));
  send_to_children("%s", line);
}

void allocate_clock(int moves_to_go, int clock_time, int increment) {
  play_mode = true;
  TimeControlSettings tc;
  tc.hard_buffer = tc_hard_buffer;
  tc.buffer_seconds = tc_buffer;
  tc.normal_move_time = tc_normal_move_time;
  tc.max_move_time = tc_max_move_time;
  tc.hard_move_time = tc_hard_move_time;
  tc.hard_move_depth = tc_hard_move_depth;
  tc.ponder = ponder_option;
  const TimeBudget budget =
      allocate_time(moves_to_go, clock_time, increment, largest_clock, tc, position.key != ponder_key);
  if (budget.depth_limit) depth_limit = budget.depth_limit;
  target_time = budget.target;
  max_time = budget.limit;
  log_note("  target_time: %" PRIu64 "     max_time: %" PRIu64 "     %s", target_time, max_time,
           ponder_option ? "ponder mode" : "non-ponder mode");
}

uint64_t parse_board_move(const char* text) { return parse_move_plain(text, true); }

}  // namespace

void compute_piece_bias(const int options[12], bool swap_colours, int32_t bias[12]) {
  for (int slot = 0; slot < 12; slot++) {
    const BiasSlot& s = BIAS_SLOTS[slot];
    const int v = options[swap_colours ? s.swapped_option : s.option] - s.base;
    bias[slot] = s.white ? 10 * v : -10 * v;
  }
}

void start_search(int moves_to_go, int clock_time, int increment, int contempt) {
  // Whatever an earlier go left owed is gone with this one.
  bestmove_pending = false;
  target_time = NO_TIME_LIMIT;
  if ((uint64_t)(int64_t)clock_time > largest_clock) largest_clock = (uint64_t)(int64_t)clock_time;
  // A clock of 0 or less (a GUI's lag or a lost flag) still gets the smallest budget: searching
  // without any limit would leave the GUI waiting for ever.
  if (clock_time > 0 || increment > 0 || clock_given) allocate_clock(moves_to_go, clock_time, increment);
  if (!validate_position()) {
    send_line("bestmove 0000");
    return;
  }
  if (limit_strength) depth_limit = strength_depth_limit(uci_elo);
  if (randomizer_bitmap) {
    const uint64_t key = position.key;
    randomizer_bitmap[(key >> 3) & 0x3fffff] |= (unsigned char)(1u << (key & 7));
  }
  if (!is_child) send_children_go_line(contempt);
  select_phase_masks();
  set_hash_age(((hash_age >> 6) + 1) & 3);
  std::memset(ply_stack, 0, sizeof(PlyRecord) * PLY_STACK_SIZE);

  searching = true;
  node_batches = 1;
  node_countdown = NODE_CHECK_INTERVAL;
  tb_hits = 0;
  sample_output = false;
  iteration_time_up = false;
  reset_html_rows();
  // Process 3 searches two lines, so that the main process sees how clear its best move is.
  if (process_index == 3) {
    multipv = 2;
    multipv_cp = 20000;
  }
  clear_shared_results_for_go();
  start_ticks = tick_count();
  last_info_ticks = start_ticks;
  posting_ticks = start_ticks;
  posting_depth = 0;
  bestmove_pending = true;
  ponderhit_received = false;
  compute_piece_bias(piece_cp, play_mode && side_to_move == BLACK, piece_bias);
  position.material_bias = material_bias_of_board();

  if (side_to_move == WHITE) drive_search_w();
  else drive_search_b();
  searching = false;

  if (root_moves[0].score > min_score) {
    RootMove copy = root_moves[0];
    send_pv_info(copy, 0, true);
  }
  finish_html_search();
  if (pondering) log_note("ponder/infinite search finished, waiting for GUI");
  else send_best_move();
}

void apply_go_request(const GoRequest& r) {
  pondering = r.pondering;
  play_mode = r.play_mode;
  goe_mode = r.goe_mode;
  min_score = r.min_score;
  depth_limit = r.depth_limit;
  iteration_node_limit = r.iteration_node_limit;
  node_limit = r.node_limit;
  slave_count = r.slave_count;
  if (r.go_id_given) go_id = r.go_id;
  max_time = NO_TIME_LIMIT;
  move_time = r.move_time;
  std::memcpy(search_moves, r.search_moves, sizeof search_moves);
  clock_given = r.clock_given;
  if (r.hash_age_index >= 0) hash_age = r.hash_age_index << 6;
  if (r.slave_given) {
    // The number of lines stays in the MultiPV option's range: "slave 0" must not leave later
    // searches without a line to show.
    multipv = std::clamp(r.slave_count, 1, MULTIPV_MAX);
    send_to_children("setoption name MultiPV value %d", multipv);
  }
}

void handle_go_command(const char* line) {
  if (searching || pondering) return;
  static GoRequest request;
  parse_go_line(line, side_to_move, parse_board_move, request);
  apply_go_request(request);
  start_search(request.moves_to_go, request.clock_time, request.increment, request.contempt);
}

void handle_stop_command() {
  pondering = false;
  log_note("  .. stop requested (is searching: %s)", searching ? "true" : "false");
  if (searching) {
    restart_requested = false;
    leave_search();
    return;
  }
  send_best_move();
}

void handle_ponderhit_command() {
  if (target_time >= NO_TIME_LIMIT) max_time = 0;
  pondering = false;
  ponderhit_received = true;
  if (!searching) send_best_move();
}

void handle_tt_command(const char* line) {
  if (searching || pondering) return;
  // The test searches print their replies and best moves whatever mode the last go line left
  // behind. They search the game position, then set each test position as the game position and
  // search it: the last test position stays the game position afterwards (a GUI sends its own
  // before its next go), and Max CPUs stays 1.
  goe_mode = false;
  play_mode = false;
  slave_count = 0;
  int d = 10;
  if (std::strlen(line) > 3) {
    long n = std::strtol(line + 3, nullptr, 10);
    d = (int)std::clamp<long>(n, 0, 60) + 2;
  }
  max_cpus = 1;
  if (process_count > 1) setup_processes(hash_mb);
  send_info_string("Max CPUs set to 1");
  static const char* const TEST_POSITIONS[3] = {
      nullptr,
      "position fen 4r3/1b2rp1k/1p1q1bpp/pP1p3P/P1pP4/4PB2/2Q2PP1/2R1RNK1 w - - 0 1",
      "position fen 2k5/pb1r1pr1/8/1qNp4/1ppB4/6P1/1P3PBP/R4RK1 b - - 0 1",
  };
  for (const char* command : TEST_POSITIONS) {
    if (command) {
      std::snprintf(position_command, sizeof position_command, "%s", command);
      apply_position_command(position_command, html_move_rows);
    }
    pondering = false;
    min_score = DEFAULT_MIN_SCORE;
    iteration_node_limit = NO_NODE_LIMIT;
    node_limit = NO_NODE_LIMIT;
    slave_count = 0;
    max_time = NO_TIME_LIMIT;
    move_time = (int)NO_TIME_LIMIT;
    std::memset(search_moves, 0, sizeof search_moves);
    clock_given = false;
    depth_limit = 2 * d;
    start_search(0, 0, 0, 0);
  }
}
