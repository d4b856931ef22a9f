/*
 * Handles the GUI's setoption commands and sends the option list. handle_setoption takes the first
 * entry of OPTION_KEYS whose key is a case-insensitive prefix of the text and whose condition
 * holds. It runs that entry's action with the text after the key, or stores the whole text when
 * the entry must wait or others already wait. handle_deferred_options replays the stored texts in
 * order once no search is on. Numbers are read saturated and held to ranges that match the
 * announced option lines. Many actions also pass the same setoption text to the child processes
 * and reply with an info string.
 */
#include "frontend/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frontend/globals.h"
#include "frontend/hash_file.h"
#include "frontend/html_log.h"
#include "frontend/output.h"
#include "frontend/process_pool.h"
#include "frontend/startup.h"
#include "frontend/text_log.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "tablebase/tb_services.h"

namespace {
// Address behind the UCI_EngineAbout option.
const char ENGINE_ABOUT_ADDRESS[] = "https://zelvo.example.org";

// These are the material slots' names in slot order. set_piece_cp matches texts against them and
// send_option_list builds the "<name> cp" option lines from them, so a slot's option line and
// reply name come from the same entry.
const char *const PIECE_CP_NAMES[PIECE_CP_SLOTS] = {
    "White Pawn", "Black Pawn", "White Knight", "Black Knight",
    "White King Bishop", "Black King Bishop", "White Queen Bishop", "Black Queen Bishop",
    "White Rook", "Black Rook", "White Queen", "Black Queen"};

// Megabytes; the NalimovCache option line announces the same maximum.
constexpr int NALIMOV_CACHE_MAX_MB = 256;

// Ranges of the spin options, as their option lines announce them: a value from outside is
// held to the nearest end, since the evaluation and the clock arithmetic rely on them.
struct SpinRange {
  // Both ends are inclusive.
  int min, max;
};
constexpr SpinRange TC_BUFFER_RANGE = {0, 120};         // seconds
constexpr SpinRange TC_PERCENT_RANGE = {1, 10000};      // TC Normal and Max Move Time
constexpr SpinRange PIECE_CP_RANGE = {-1000, 1000};
constexpr SpinRange ROOK_SCALING_RANGE = {0, 1000};     // percent
constexpr SpinRange ELO_RANGE = {1200, 2400};
constexpr SpinRange RANDOMIZER_THRESHOLD_RANGE = {1, 512};
// The clock settings without an option line: sane bounds of our own (milliseconds, display
// plies), so that a value from a careless controller cannot overflow or stall the budget.
constexpr SpinRange TC_HARD_BUFFER_RANGE = {0, 60000};
constexpr SpinRange TC_HARD_MOVE_TIME_RANGE = {1, 60000};
constexpr SpinRange TC_HARD_MOVE_DEPTH_RANGE = {1, 100};

// The option's value: the text one character after the key (normally after its blank),
// empty when the text ends before.
const char *value_text(const char *text, size_t key_length) {
  // With the key "multipv value" (13 characters), "MultiPV value 3" gives "3", and a text equal to
  // the key gives "". The character after the key is skipped without being checked.
  return strlen(text) > key_length ? text + key_length + 1 : "";
}

// Decimal number as the standard conversion reads it (leading blanks, sign, digits; no digits
// give 0), saturated instead of overflowing.
int value_number(const char *value) {
  // strtoll saturates at the long long range; the value is then held to int. For example,
  // "99999999999" gives INT_MAX, which the caller's clamp brings down to the option's maximum;
  // "abc" gives 0.
  long long number = strtoll(value, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return (int)number;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
int clamp(int value, SpinRange range) { return clamp(value, range.min, range.max); }

// The children get the setting as it came, key and value, so they follow the main process.
void forward(const char *text) { send_to_children("setoption name %s", text); }

// ---- the actions, one per key ----
using Action = void (*)(const char *text, const char *value);

// Several lines announce what the dialects support, and "queryok" comes last.
void query(const char *, const char *) {
  send_info_string("slave mode supported");
  send_info_string("wuxa supported");
  send_info_string("kelm supported");
  send_info_string("tovi supported");
  send_info_string("queryok");
}

void set_hash(const char *, const char *value) {
  // A size the system refuses is told by the pool; the reply gives the size in use.
  setup_processes(round_hash_size(value_number(value)));
  // hash_mb is read after setup_processes, so the reply gives the size actually in use, not the
  // one asked for.
  send_info_string("Hash size set to %d mb", hash_mb);
}

void start_text_log(const char *, const char *) { open_text_log(); }

void open_html_log_option(const char *, const char *) {
  if (open_html_log(program_path)) return;
  // errno is taken at once, before send_info_string can change it.
  int error = errno;
  send_info_string("HTML log file could not be created, error: %s (%d)", strerror(error), error);
}

// Turning "Log" off ends the HTML log too.
void close_logs(const char *, const char *) {
  close_text_log();
  close_html_log();
}

void set_max_cpus(const char *, const char *value) {
  // 0 becomes 1; anything above MAX_PROCESSES becomes MAX_PROCESSES.
  max_cpus = clamp(value_number(value), 1, MAX_PROCESSES);
  // The processes are rebuilt only when fewer are wanted than run, or when more are wanted and
  // CPUs are left. Asking for 8 with 4 running on 4 CPUs changes nothing. hash_mb is passed so the
  // table keeps its size.
  if (max_cpus < process_count || (max_cpus > process_count && process_count < cpu_count))
    setup_processes(hash_mb);
  send_info_string("Max CPUs set to %d", max_cpus);
}

void enable_large_pages(const char *, const char *) {
  // A repeated setting only replies; rebuilding the processes happens only on a real change.
  if (use_large_pages) {
    send_info_string("Use large pages enabled (no change).");
    return;
  }
  use_large_pages = true;
  send_info_string("Use large pages enabled.");
  setup_processes(hash_mb);
}

void disable_large_pages(const char *, const char *) {
  if (!use_large_pages) {
    send_info_string("Use large pages disabled (no change).");
    return;
  }
  use_large_pages = false;
  send_info_string("Use large pages disabled.");
  setup_processes(hash_mb);
}

void enable_preserve_analysis(const char *, const char *) {
  // The children are told with a fixed text, whatever case the GUI used.
  send_to_children("setoption name preserve analysis value true");
  preserve_analysis = true;
  send_info_string("Preserve analysis enabled.");
}

void disable_preserve_analysis(const char *, const char *) {
  send_to_children("setoption name preserve analysis value false");
  preserve_analysis = false;
  send_info_string("Preserve analysis disabled.");
}

void enable_score_main_move(const char *, const char *) {
  always_score_main_move = true;
  send_info_string("Always score main move enabled.");
}

void disable_score_main_move(const char *, const char *) {
  always_score_main_move = false;
  send_info_string("Always score main move disabled.");
}

void enable_upperbounds(const char *, const char *) {
  display_upperbounds = true;
  send_info_string("Display upperbounds enabled.");
}

void disable_upperbounds(const char *, const char *) {
  display_upperbounds = false;
  send_info_string("Display upperbounds disabled.");
}

// The twelve material adjustments share one action; the slot follows from the key.
void set_piece_cp(const char *text, const char *value) {
  // The text is forwarded before the slot is looked for, so the children get it even if no slot
  // matches here.
  forward(text);
  for (int slot = 0; slot < PIECE_CP_SLOTS; slot++) {
    size_t length = strlen(PIECE_CP_NAMES[slot]);
    // Example: for "black queen bishop cp value 30", the first 18 characters match "Black Queen
    // Bishop" and the next nine match " cp value".
    if (strncasecmp(text, PIECE_CP_NAMES[slot], length) != 0 || strncasecmp(text + length, " cp value", 9) != 0)
      continue;
    piece_cp[slot] = clamp(value_number(value), PIECE_CP_RANGE);
    char reply_name[32];
    snprintf(reply_name, sizeof reply_name, "%s", PIECE_CP_NAMES[slot]);
    // Every letter after the first is lowercased: "Black Queen Bishop" replies as "Black queen
    // bishop".
    for (char *c = reply_name + 1; *c; c++) *c = (char)(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    send_info_string("%s adjustment value set to %d cp", reply_name, piece_cp[slot]);
    return;
  }
}

void set_rook_endgame_scaling(const char *text, const char *value) {
  forward(text);
  rook_endgame_scaling = clamp(value_number(value), ROOK_SCALING_RANGE);
  send_info_string("Rook endgame scaling set to %d percent.", rook_endgame_scaling);
}

void enable_ponder(const char *, const char *) { ponder_option = true; }
void disable_ponder(const char *, const char *) { ponder_option = false; }

void set_cpu_usage(const char *text, const char *value) {
  forward(text);
  // Same range as the CPU Usage option line.
  cpu_usage = clamp(value_number(value), 1, 100);
  send_info_string("CPU usage set to %d", cpu_usage);
}

void set_randomizer_threshold(const char *, const char *value) {
  randomizer_threshold = clamp(value_number(value), RANDOMIZER_THRESHOLD_RANGE);
  send_info_string("Randomizer threshold set to %d", randomizer_threshold);
}

void enable_randomizer(const char *, const char *) {
  // The bitmap is allocated on the first enable and kept. Every enable clears it, as the reset
  // does.
  if (!randomizer_bitmap) randomizer_bitmap = (unsigned char *)malloc(RANDOMIZER_BITMAP_BYTES);
  if (randomizer_bitmap) memset(randomizer_bitmap, 0, RANDOMIZER_BITMAP_BYTES);
  send_info_string("Randomizer mode enabled.");
}

void disable_randomizer(const char *, const char *) {
  // Its key waits for the end of a search, so the bitmap is freed only when no search is on. A
  // second disable frees a null pointer, which does nothing.
  free(randomizer_bitmap);
  randomizer_bitmap = nullptr;
  send_info_string("Randomizer mode disabled.");
}

void reset_randomizer(const char *, const char *) {
  if (randomizer_bitmap) memset(randomizer_bitmap, 0, RANDOMIZER_BITMAP_BYTES);
  send_info_string("Randomizer reset invoked.");
}

// A path longer than its setting holds is refused whole: a cut path would name another place.
bool path_fits(const char *value) { return strlen(value) < TEXT_SETTING_CHARS; }

void set_nalimov_path(const char *text, const char *value) {
  // The refusal comes before the forward, so the children keep their old path as well.
  if (!path_fits(value)) {
    send_info_string("Nalimov path refused - the path is longer than %d characters; the tables in use stay.",
                     TEXT_SETTING_CHARS - 1);
    return;
  }
  forward(text);
  strcpy(nalimov_path, value);
  // The tables are set up again from the stored path, after it is copied.
  tb_reinit();
  send_info_string("Nalimov path set to %s", nalimov_path);
}

void set_nalimov_cache(const char *text, const char *value) {
  forward(text);
  // The cache is allocated at once: keep it inside the range the option announces.
  nalimov_cache_mb = clamp(value_number(value), 1, NALIMOV_CACHE_MAX_MB);
  // The cache is resized at once to the clamped size, 1 to 256 MB.
  tb_set_cache_size((unsigned)nalimov_cache_mb);
  send_info_string("Nalimov cache set to %d", nalimov_cache_mb);
}

void set_nalimov_usage(int depth, const char *word) {
  // Each usage word sets one fixed depth, as given by the four actions below. The reply names the
  // word.
  tb_min_depth = depth;
  send_info_string("Nalimov usage set to %s", word);
}
void usage_frequently(const char *, const char *) { set_nalimov_usage(6, "frequently"); }
void usage_normally(const char *, const char *) { set_nalimov_usage(10, "normally"); }
void usage_rarely(const char *, const char *) { set_nalimov_usage(16, "rarely"); }
void usage_never(const char *, const char *) { set_nalimov_usage(120, "never"); }

void set_main_priority(int level, const char *word) {
  main_priority = level;
  send_info_string("Main process priority set to %s.", word);
  // The level is stored and the reply sent even if the system refuses; the refusal only goes to
  // the log.
  if (!set_process_priority(own_process_id(), level))
    log_note("the system refused the priority change (raising priority needs privilege)");
}
void main_inherit(const char *, const char *) {
  // Level 3 is stored, and the process's priority is left as it is.
  main_priority = 3;
  send_info_string("Main process priority set to inherit.");
}
void main_normal(const char *, const char *) { set_main_priority(0, "normal"); }
void main_below_normal(const char *, const char *) { set_main_priority(1, "below-normal"); }
void main_low(const char *, const char *) { set_main_priority(2, "low"); }

void set_child_priority(int level, const char *word) {
  child_priority = level;
  send_info_string("Child process priority set to %s.", word);
  // The new level is applied to the children at once.
  apply_child_priority();
}
void child_normal(const char *, const char *) { set_child_priority(0, "normal"); }
void child_below_normal(const char *, const char *) { set_child_priority(1, "below-normal"); }
void child_low(const char *, const char *) { set_child_priority(2, "low"); }

void clear_hash(const char *text, const char *) {
  // Children first, then the main process clears its own state; the key waits for the end of a
  // search.
  forward(text);
  new_game();
  send_info_string("Hash clear invoked.");
}

void set_hash_file(const char *, const char *value) {
  if (!path_fits(value)) {
    // The name set before must not stay: the next save would overwrite that file instead.
    hash_file[0] = 0;
    send_info_string("Hash file refused - the path is longer than %d characters; no file is set.",
                     TEXT_SETTING_CHARS - 1);
    return;
  }
  // Only the main process stores the name; it is not forwarded.
  strcpy(hash_file, value);
  send_info_string("Hash file set to %s", hash_file);
}

void save_hash(const char *, const char *) { save_hash_file(); }
void load_hash(const char *, const char *) { load_hash_file(); }

void set_multipv(const char *text, const char *value) {
  forward(text);
  // Example: "MultiPV value 0" shows 1 variation.
  multipv = clamp(value_number(value), 1, MULTIPV_MAX);
  send_info_string("Displaying %d variations.", multipv);
}

void set_multipv_cp(const char *text, const char *value) {
  forward(text);
  // 0 to 20000, as the MultiPV_cp option line announces.
  multipv_cp = clamp(value_number(value), 0, 20000);
  send_info_string("Displaying variations up to %d cp.", multipv_cp);
}

void set_tc_buffer(const char *, const char *value) {
  tc_buffer = clamp(value_number(value), TC_BUFFER_RANGE);
  send_info_string("TC Buffer set to %d seconds", tc_buffer);
}
void set_tc_hard_buffer(const char *, const char *value) {
  tc_hard_buffer = clamp(value_number(value), TC_HARD_BUFFER_RANGE);
  send_info_string("TC Hard Buffer set to %d milliseconds", tc_hard_buffer);
}
void set_tc_hard_move_time(const char *, const char *value) {
  tc_hard_move_time = clamp(value_number(value), TC_HARD_MOVE_TIME_RANGE);
  send_info_string("TC Hard Move Time set to %d milliseconds", tc_hard_move_time);
}
void set_tc_hard_move_depth(const char *, const char *value) {
  // Display plies, 1 to 100.
  tc_hard_move_depth = clamp(value_number(value), TC_HARD_MOVE_DEPTH_RANGE);
  send_info_string("TC Hard Move Depth set to %d", tc_hard_move_depth);
}
void set_tc_normal_move_time(const char *, const char *value) {
  tc_normal_move_time = clamp(value_number(value), TC_PERCENT_RANGE);
  send_info_string("TC Normal Move Time set to %d", tc_normal_move_time);
}
void set_tc_max_move_time(const char *, const char *value) {
  tc_max_move_time = clamp(value_number(value), TC_PERCENT_RANGE);
  send_info_string("TC Max Move Time set to %d", tc_max_move_time);
}

void enable_limit_strength(const char *, const char *) {
  limit_strength = true;
  // The reply gives the Elo in effect, set earlier by UCI_Elo or by the default.
  send_info_string("Limited strength mode enabled, will play at %d Elo.", uci_elo);
}
void disable_limit_strength(const char *, const char *) {
  limit_strength = false;
  send_info_string("Limited strength mode disabled.");
}
void set_uci_elo(const char *, const char *value) {
  // "UCI_Elo value 3000" gives 2400; a text without digits gives 0 and then 1200. The value is
  // stored even when strength is not limited.
  uci_elo = clamp(value_number(value), ELO_RANGE);
  send_info_string("Elo set to %d, currently %s", uci_elo, limit_strength ? "in use" : "ignored");
}

// When another parent's id is set, the Hash and Max CPUs keys never match: those texts are
// ignored, just as send_option_list does not offer them.
bool own_hash_memory() { return overridden_parent_id == 0; }

// A search is over when it has ended and printed its best move: a finished ponder or infinite
// search still owes it (and needs its root moves) until "stop" or "ponderhit".
bool search_not_over() { return searching || pondering; }
// A search whose best move is owed by a time (a clock, a move time): nothing long may run
// inside it. A ponder or infinite search owes its move only after "stop" or "ponderhit".
bool timed_search_running() { return searching && !pondering; }

// One entry of the table. condition decides whether the key is matched at all; must_wait only
// delays the action.
struct OptionKey {
  const char *key;
  bool (*condition)();  // null: always
  // While it answers true the setting waits for the end of the search (null: never waits).
  bool (*must_wait)();
  Action action;
};

// Case-insensitive prefixes, the first match wins; "hash value" must come before
// "hash file value" could be mistaken for it, and so on: the order is part of the meaning.
const OptionKey OPTION_KEYS[] = {
    {"uci_query", nullptr, nullptr, query},
    {"hash value", own_hash_memory, search_not_over, set_hash},
    {"log value true", nullptr, nullptr, start_text_log},
    {"xlog value true", nullptr, nullptr, open_html_log_option},
    {"max cpus value", own_hash_memory, search_not_over, set_max_cpus},
    {"use large pages value true", nullptr, search_not_over, enable_large_pages},
    {"use large pages value false", nullptr, search_not_over, disable_large_pages},
    {"preserve analysis value true", nullptr, nullptr, enable_preserve_analysis},
    {"preserve analysis value false", nullptr, nullptr, disable_preserve_analysis},
    {"always score main move value true", nullptr, nullptr, enable_score_main_move},
    {"always score main move value false", nullptr, nullptr, disable_score_main_move},
    {"display upperbounds value true", nullptr, nullptr, enable_upperbounds},
    {"display upperbounds value false", nullptr, nullptr, disable_upperbounds},
    {"log value false", nullptr, nullptr, close_logs},
    {"white pawn cp value", nullptr, nullptr, set_piece_cp},
    {"black pawn cp value", nullptr, nullptr, set_piece_cp},
    {"white knight cp value", nullptr, nullptr, set_piece_cp},
    {"black knight cp value", nullptr, nullptr, set_piece_cp},
    {"white king bishop cp value", nullptr, nullptr, set_piece_cp},
    {"black king bishop cp value", nullptr, nullptr, set_piece_cp},
    {"white queen bishop cp value", nullptr, nullptr, set_piece_cp},
    {"black queen bishop cp value", nullptr, nullptr, set_piece_cp},
    {"white rook cp value", nullptr, nullptr, set_piece_cp},
    {"black rook cp value", nullptr, nullptr, set_piece_cp},
    {"white queen cp value", nullptr, nullptr, set_piece_cp},
    {"black queen cp value", nullptr, nullptr, set_piece_cp},
    {"rook endgame scaling value", nullptr, nullptr, set_rook_endgame_scaling},
    {"ponder value true", nullptr, nullptr, enable_ponder},
    {"ponder value false", nullptr, nullptr, disable_ponder},
    {"cpu usage value", nullptr, nullptr, set_cpu_usage},
    {"kelm_randomizer_threshold value", nullptr, nullptr, set_randomizer_threshold},
    {"kelm_randomizer_mode value true", nullptr, nullptr, enable_randomizer},
    {"kelm_randomizer_mode value false", nullptr, search_not_over, disable_randomizer},
    {"kelm_randomizer_reset", nullptr, nullptr, reset_randomizer},
    {"nalimovpath value", nullptr, search_not_over, set_nalimov_path},
    {"nalimovcache value", nullptr, search_not_over, set_nalimov_cache},
    {"nalimovusage value frequently", nullptr, nullptr, usage_frequently},
    {"nalimovusage value normally", nullptr, nullptr, usage_normally},
    {"nalimovusage value rarely", nullptr, nullptr, usage_rarely},
    {"nalimovusage value never", nullptr, nullptr, usage_never},
    {"main process priority value inherit", nullptr, nullptr, main_inherit},
    {"main process priority value normal", nullptr, nullptr, main_normal},
    {"main process priority value belownormal", nullptr, nullptr, main_below_normal},
    {"main process priority value low", nullptr, nullptr, main_low},
    {"child process priority value normal", nullptr, nullptr, child_normal},
    {"child process priority value belownormal", nullptr, nullptr, child_below_normal},
    {"child process priority value low", nullptr, nullptr, child_low},
    {"clear hash", nullptr, search_not_over, clear_hash},
    {"hash file value", nullptr, nullptr, set_hash_file},
    {"save hash", nullptr, timed_search_running, save_hash},
    {"load hash", nullptr, search_not_over, load_hash},
    {"multipv value", nullptr, nullptr, set_multipv},
    {"multipv_cp value", nullptr, nullptr, set_multipv_cp},
    {"tc buffer value", nullptr, nullptr, set_tc_buffer},
    {"tc hard buffer msec value", nullptr, nullptr, set_tc_hard_buffer},
    {"tc hard move time msec value", nullptr, nullptr, set_tc_hard_move_time},
    {"tc hard move depth value", nullptr, nullptr, set_tc_hard_move_depth},
    {"tc normal move time value", nullptr, nullptr, set_tc_normal_move_time},
    {"tc max move time value", nullptr, nullptr, set_tc_max_move_time},
    {"uci_limitstrength value true", nullptr, nullptr, enable_limit_strength},
    {"uci_limitstrength value false", nullptr, nullptr, disable_limit_strength},
    {"uci_elo value", nullptr, nullptr, set_uci_elo},
};

// Option texts that wait for the end of a search, in the order they came: one after another
// in one block, each ended by a 0.
constexpr int DEFERRED_OPTIONS_MAX = 64;
// Room for two command lines' texts with their terminators, shared by up to 64 waiting settings.
constexpr size_t DEFERRED_TEXT_BYTES = 2 * COMMAND_CHARS;
char deferred_texts[DEFERRED_TEXT_BYTES];
size_t deferred_bytes = 0;
int deferred_count = 0;

bool defer_option(const char *text) {
  const size_t length = strlen(text) + 1;
  // A text is refused whole when 64 already wait or when it and its terminating 0 do not fit;
  // nothing is stored then.
  if (deferred_count >= DEFERRED_OPTIONS_MAX || length > DEFERRED_TEXT_BYTES - deferred_bytes) return false;
  memcpy(deferred_texts + deferred_bytes, text, length);
  deferred_bytes += length;
  deferred_count++;
  return true;
}

const OptionKey *find_option_key(const char *text) {
  for (const OptionKey &option : OPTION_KEYS) {
    // The key's own length is compared, so whatever follows the key in the text does not matter
    // here.
    if (strncasecmp(text, option.key, strlen(option.key)) != 0) continue;
    // A key whose condition fails is skipped and later keys are still tried.
    if (option.condition && !option.condition()) continue;
    return &option;
  }
  return nullptr;
}
}  // namespace

void send_option_list() {
  send_line("option name UCI_Query type button");
  // Offered under the same condition as own_hash_memory.
  if (overridden_parent_id == 0) send_line("option name Hash type spin min 2 max 4096 default 32");
  send_line("option name Log type check default false");
  send_line("option name xLog type check default false");
  if (overridden_parent_id == 0)
    send_line("option name Max CPUs type spin min 1 max %d default %d", MAX_PROCESSES, MAX_PROCESSES);
  send_line("option name CPU Usage type spin min 1 max 100 default 100");
  send_line("option name NalimovPath type string default <empty>");
  send_line("option name NalimovCache type spin min 1 max 256 default 1");
  send_line("option name NalimovUsage type combo default Rarely var Frequently var Normally var Rarely var Never");
  send_line("option name Main Process Priority type combo default Inherit var Normal var BelowNormal var Low var Inherit");
  send_line("option name Child Process Priority type combo default BelowNormal var Normal var BelowNormal var Low");
  send_line("option name Use Large Pages type check default false");
  send_line("option name Always Score Main Move type check default false");
  send_line("option name Display Upperbounds type check default false");
  send_line("option name Preserve Analysis type check default false");
  send_line("option name Clear Hash type button");
  send_line("option name Hash File type string default <empty>");
  send_line("option name Save Hash type button");
  send_line("option name Load Hash type button");
  send_line("option name Ponder type check default false");
  send_line("option name MultiPV type spin default 1 min 1 max %d", MULTIPV_MAX);
  send_line("option name MultiPV_cp type spin default 20000 min 0 max 20000");
  // The default announced is the present value, so after a change the list shows the setting in
  // use.
  send_line("option name TC Buffer type spin default %d min %d max %d", tc_buffer, TC_BUFFER_RANGE.min,
            TC_BUFFER_RANGE.max);
  send_line("option name TC Normal Move Time type spin default %d min %d max %d", tc_normal_move_time,
            TC_PERCENT_RANGE.min, TC_PERCENT_RANGE.max);
  send_line("option name TC Max Move Time type spin default %d min %d max %d", tc_max_move_time, TC_PERCENT_RANGE.min,
            TC_PERCENT_RANGE.max);
  for (const char *name : PIECE_CP_NAMES)
    send_line("option name %s cp type spin default 0 min %d max %d", name, PIECE_CP_RANGE.min, PIECE_CP_RANGE.max);
  send_line("option name Rook Endgame Scaling type spin default 100 min %d max %d", ROOK_SCALING_RANGE.min,
            ROOK_SCALING_RANGE.max);
  send_line("option name UCI_LimitStrength type check default false");
  // The announced default is the range's lower end.
  send_line("option name UCI_Elo type spin default %d min %d max %d", 1200, ELO_RANGE.min, ELO_RANGE.max);
  send_line("option name UCI_EngineAbout type string default %s", ENGINE_ABOUT_ADDRESS);
}

void handle_setoption(const char *text) {
  const OptionKey *option = find_option_key(text);
  // A text that matches no key, or only keys whose condition fails, is ignored without a reply.
  if (!option) return;
  // A setting behind one that waits waits too: settings act in the order they were sent (a
  // Hash File after a waiting Load Hash must not change the file it loads).
  const bool waits = (option->must_wait && option->must_wait()) || (deferred_count > 0 && search_not_over());
  if (!waits) {
    // The value starts after the matched key, so for a key ending in "true" or "false" it is
    // empty.
    option->action(text, value_text(text, strlen(option->key)));
  } else if (defer_option(text)) {
    log_note("setoption waits for the end of the search: %s", text);
  } else {
    log_note("setoption refused, too many wait for the end of the search: %s", text);
    // The count in the reply is the number already waiting, which is 64 when the count is the
    // limit.
    send_info_string("Setting refused - %d settings already wait for the end of the search.", deferred_count);
  }
}

void handle_deferred_options() {
  // This does nothing during a search or ponder, or when nothing waits.
  if (search_not_over() || deferred_count == 0) return;
  const int count = deferred_count;
  // The counters are emptied before the replay, so the waiting texts are no longer counted as
  // waiting and each one acts instead of being stored again.
  deferred_count = 0;
  deferred_bytes = 0;
  // Nothing is deferred while they run (no search is on), so the block stays as it is.
  const char *text = deferred_texts;
  // Each text ends with its 0, so the next one starts one byte past its length.
  for (int i = 0; i < count; i++, text += strlen(text) + 1) handle_setoption(text);
}
