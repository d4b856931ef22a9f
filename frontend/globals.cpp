/*
 * Defines, with their starting values, the process facts and option settings declared in
 * globals.h. Each process begins as the only one: the main process (index 0), a process count of
 * 1, and no shared parent memory. The options begin at their defaults, and the text settings begin
 * empty.
 */
#include "frontend/globals.h"

bool is_child = false;
int process_index = 0;
int process_count = 1;
int hash_owner_id = 0;
int exchange_owner_id = 0;
int shared_file_number = 0;
int overridden_parent_id = 0;
int cpu_count = 1;
// Starts at the pool's full capacity (2048 processes).
int max_cpus = MAX_PROCESSES;
// The default of 32 is a power of two, as the Hash setting requires.
int hash_mb = HASH_MB_DEFAULT;
int setup_count = 0;

int cpu_usage = 100;
char nalimov_path[TEXT_SETTING_CHARS] = "";
int nalimov_cache_mb = 1;
int tb_min_depth = 16;
int main_priority = 3;
int child_priority = 1;
bool use_large_pages = false;
bool always_score_main_move = false;
bool display_upperbounds = false;
char hash_file[TEXT_SETTING_CHARS] = "";
bool ponder_option = false;
int multipv = 1;
int multipv_cp = 20000;
int tc_buffer = 3;
int tc_normal_move_time = 80;
int tc_max_move_time = 100;
int tc_hard_buffer = 250;
int tc_hard_move_time = 5;
int tc_hard_move_depth = 5;
int piece_cp[PIECE_CP_SLOTS] = {};
int rook_endgame_scaling = 100;
bool limit_strength = false;
int uci_elo = 1200;
int randomizer_threshold = RANDOMIZER_THRESHOLD_DEFAULT;
unsigned char *randomizer_bitmap = nullptr;

int slave_mode = 0;
bool wuxa_mode = false;
bool kelm_mode = false;
bool tovi_mode = false;

bool pipe_input = true;
const char *program_path = "engine";
char position_command[COMMAND_CHARS] = "";
char html_move_rows[4][128] = {};
