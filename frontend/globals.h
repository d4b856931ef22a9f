// Process-wide settings and facts of the front end, read by every subsystem.
// The per-go limits and search state (searching, pondering, goe_mode, slave_count,
// target_time, ...) belong to the search and are declared in search/go.h; the setting
// preserve_analysis is declared with the hash table (search/hash_table.h).
#pragma once
#include <cstdint>
#include "position/fen.h"

// ---- Process facts (start-up and the process pool) ----
extern bool is_child;
extern int process_index;          // 0 in the main process, 1.. in the children
extern int process_count;          // processes in use, main included
extern int hash_owner_id;          // process id in the hash memory's name
extern int exchange_owner_id;      // the main process's id, in the exchange area's name
extern int shared_file_number;     // number in the exchange area's name
extern int overridden_parent_id;   // another engine whose hash memory is shared, 0 when none
extern int cpu_count;              // processors, capped by the command line
extern int max_cpus;               // option Max CPUs
extern int hash_mb;                // option Hash, a power of two
extern int setup_count;            // completed set-ups of the process pool

constexpr int MAX_PROCESSES = 2048;
constexpr int HASH_MB_DEFAULT = 32;
constexpr int HASH_MB_MAX = 4096;

// ---- Option settings ----
constexpr int TEXT_SETTING_CHARS = 512;  // path settings hold at most 511 characters

extern int cpu_usage;                        // percent
extern char nalimov_path[TEXT_SETTING_CHARS];
extern int nalimov_cache_mb;
extern int tb_min_depth;                     // 6, 10, 16 or 120 (Frequently .. Never)
extern int main_priority;                    // 0 normal, 1 below normal, 2 low, 3 inherit
extern int child_priority;                   // 0 normal, 1 below normal, 2 low
extern bool use_large_pages;
extern bool always_score_main_move;
extern bool display_upperbounds;
extern char hash_file[TEXT_SETTING_CHARS];
extern bool ponder_option;
extern int multipv;                          // lines shown, 1 .. MULTIPV_MAX
constexpr int MULTIPV_MAX = 256;
extern int multipv_cp;
extern int tc_buffer;             // seconds
extern int tc_normal_move_time;   // percent
extern int tc_max_move_time;      // percent
extern int tc_hard_buffer;        // milliseconds
extern int tc_hard_move_time;     // milliseconds
extern int tc_hard_move_depth;    // display depth

// Material adjustments in centipawns, in this order.
enum PieceCpSlot {
  CP_WHITE_PAWN, CP_BLACK_PAWN, CP_WHITE_KNIGHT, CP_BLACK_KNIGHT,
  CP_WHITE_KING_BISHOP, CP_BLACK_KING_BISHOP, CP_WHITE_QUEEN_BISHOP, CP_BLACK_QUEEN_BISHOP,
  CP_WHITE_ROOK, CP_BLACK_ROOK, CP_WHITE_QUEEN, CP_BLACK_QUEEN, PIECE_CP_SLOTS
};
extern int piece_cp[PIECE_CP_SLOTS];

extern int rook_endgame_scaling;  // percent
extern bool limit_strength;
extern int uci_elo;

constexpr int RANDOMIZER_BITMAP_BYTES = 4194304;
constexpr int RANDOMIZER_THRESHOLD_DEFAULT = 8;
extern int randomizer_threshold;
extern unsigned char *randomizer_bitmap;  // null while the randomizer is off

// ---- Dispatcher modes ----
extern int slave_mode;
extern bool wuxa_mode;
extern bool kelm_mode;
extern bool tovi_mode;

// ---- Input ----
// The program's own argument (argv[0]): the "id name" reply and the children's command lines.
extern const char *program_path;
extern bool pipe_input;  // standard input is not a terminal

// One input line, as long as the longest position command the engine takes.
constexpr int COMMAND_CHARS = POSITION_COMMAND_CHARS;
// The last "position" command (with the moves that "play" and auto-play append); the root
// driver re-applies it to rebuild the game position.
extern char position_command[COMMAND_CHARS];
// The last moves of the position command in figurine form, for the HTML log's diagram.
extern char html_move_rows[4][128];
