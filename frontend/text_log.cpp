/*
 * Writes the engine's plain-text log: it opens a numbered file, fills it with a system report, and
 * adds board diagrams. open_text_log closes any file already open, creates a new one named per
 * process, keeps it in text_log, notes the tick of opening and then writes the report. The report
 * lists processor, memory and system facts, then only the settings that differ from their start
 * values, then the large-page outcome and the position when it is not the start. The report's
 * lines go through log_note; log_board_diagram writes into text_log directly and does nothing
 * while no log is open.
 */
#include "frontend/text_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "frontend/globals.h"
#include "frontend/log_file.h"
#include "frontend/output.h"
#include "frontend/process_pool.h"
#include "frontend/startup.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/hash_table.h"

namespace {
constexpr int COMMAND_LINE_CHARS = 4096;

// Start values of the settings the report compares against.
constexpr int MAX_CPUS_DEFAULT = MAX_PROCESSES;
constexpr int CPU_USAGE_DEFAULT = 100;
constexpr int TB_MIN_DEPTH_DEFAULT = 16;
constexpr int MAIN_PRIORITY_DEFAULT = 3;
constexpr int CHILD_PRIORITY_DEFAULT = 1;
constexpr int MULTIPV_CP_DEFAULT = 20000;
constexpr int UCI_ELO_DEFAULT = 1200;

// Names in the order of the piece_cp slots, white before black for each piece, with bishops split
// by king and queen side; report_search_settings indexes this array by slot.
const char *const PIECE_CP_REPORT_NAMES[PIECE_CP_SLOTS] = {
    "White Pawn", "Black Pawn", "White Knight", "Black Knight",
    "White King Bishop", "Black King Bishop", "White Queen Bishop", "Black Queen Bishop",
    "White Rook", "Black Rook", "White Queen", "Black Queen"};

// Two lines: the processor count with architecture and clock (the clock left out unless mhz is
// positive), then name, identifier and vendor joined by ", ", each one skipped when empty.
void report_processor() {
  ProcessorFacts facts;
  read_processor_facts(&facts);
  char clock[32] = "";
  if (facts.mhz > 0) snprintf(clock, sizeof clock, "%d MHz", facts.mhz);
  log_note("%d processors, %s %s", processor_count(), architecture_text(), clock);
  char text[640] = "";
  if (facts.name[0]) snprintf(text, sizeof text, "%s", facts.name);
  size_t length = strlen(text);
  // The length is measured again before each append so the next piece starts at the current end;
  // snprintf cuts the text to the room that remains in the 640 bytes.
  if (facts.identifier[0]) snprintf(text + length, sizeof text - length, ", %s", facts.identifier);
  length = strlen(text);
  if (facts.vendor[0]) snprintf(text + length, sizeof text - length, ", %s", facts.vendor);
  log_note("%s, level %d, revision 0x%x", text, facts.level, facts.revision);
}

// Each fact line is written only when its reader succeeds; the priority line is always written.
void report_memory_and_system() {
  uint64_t total_mb, available_mb;
  if (read_memory_facts(&total_mb, &available_mb))
    log_note("%" PRIu64 " mb RAM, %" PRIu64 " mb available, page size = %d", total_mb, available_mb,
             memory_page_size());
  char version[512];
  // A 32-bit program names the 64-bit kernel it runs on.
  bool x64 = sizeof(void *) == 8 || kernel_is_x86_64();
  if (read_system_version(version, sizeof version)) log_note("     %s%s", version, x64 ? " x64" : "");
  log_note("     Process priority: %s", priority_class_name());
}

// Only 6 and 10 have their own words; every other depth, the default 16 among them, reads as
// "never".
const char *tb_usage_word() {
  return tb_min_depth == 6 ? "frequently" : tb_min_depth == 10 ? "normally" : "never";
}

// The stored position command is the start position: it holds the start FEN, or it is a bare
// "position startpos" without moves.
bool start_position_command() {
  // strstr finds the start placement, white to move and full castling rights anywhere in the
  // command. strcasecmp accepts "Position Startpos" in any case but not "position startpos"
  // followed by moves.
  if (strstr(position_command, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq")) return true;
  return strcasecmp(position_command, "position startpos") == 0;
}

void report_handshakes_and_pool() {
  if (wuxa_mode) log_note("     wuxa has been invoked.");
  if (kelm_mode) log_note("     kelm has been invoked.");
  if (tovi_mode) log_note("     tovi has been invoked.");
  if (ponder_option) log_note("     ponder mode has been enabled.");
  if (hash_mb != HASH_MB_DEFAULT) log_note("     Hash size set to %d mb", hash_mb);
  if (max_cpus != MAX_CPUS_DEFAULT) log_note("     Max CPUs set to %d", max_cpus);
  if (preserve_analysis) log_note("     Preserve analysis enabled.");
  if (cpu_usage != CPU_USAGE_DEFAULT) log_note("     CPU usage set to %d", cpu_usage);
  if (randomizer_threshold != RANDOMIZER_THRESHOLD_DEFAULT)
    log_note("     Randomizer threshold set to %d", randomizer_threshold);
  if (randomizer_bitmap) log_note("     Randomizer mode enabled");
}

void report_tablebases_and_priorities() {
  // The main process starts with the default directories and a larger cache; only a change
  // from those is a setting of the user's.
  const char *start_path = is_child ? "" : DEFAULT_NALIMOV_PATH;
  int start_cache_mb = is_child ? 1 : MAIN_NALIMOV_CACHE_MB;
  if (strcmp(nalimov_path, start_path) != 0) log_note("     Nalimov path set to %s", nalimov_path);
  if (nalimov_cache_mb != start_cache_mb) log_note("     Nalimov cache set to %d", nalimov_cache_mb);
  if (tb_min_depth != TB_MIN_DEPTH_DEFAULT) log_note("     Nalimov usage set to %s", tb_usage_word());
  // Main priority 0 reads Normal, 1 BelowNormal and any other value Low; child priority 0 reads
  // Normal and any other value Low.
  if (main_priority != MAIN_PRIORITY_DEFAULT)
    log_note("    Main Process Priority set to %s",
             main_priority == 0 ? "Normal" : main_priority == 1 ? "BelowNormal" : "Low");
  if (child_priority != CHILD_PRIORITY_DEFAULT)
    log_note("    Child Process Priority set to %s", child_priority == 0 ? "Normal" : "Low");
  if (hash_file[0]) log_note("     Hash path set to %s", hash_file);
}

// Each setting is compared with the literal start value written in its own line, so a changed
// default has to be changed here as well.
void report_search_settings() {
  if (multipv != 1) log_note("     Multipv set to %d variations", multipv);
  if (multipv_cp != MULTIPV_CP_DEFAULT) log_note("     Multipv_cp set to %d centipawns", multipv_cp);
  if (limit_strength) log_note("     Limit strength mode enabled");
  if (uci_elo != UCI_ELO_DEFAULT) log_note("     Elo set to %d", uci_elo);
  if (slave_mode != 0) log_note("     Slave mode set to %d", slave_mode);
  if (tc_buffer != 3) log_note("     TC Buffer set to %d", tc_buffer);
  if (tc_hard_buffer != 250) log_note("    TC Hard Buffer set to %d", tc_hard_buffer);
  if (tc_hard_move_time != 5) log_note("    TC Hard Move Time set to %d", tc_hard_move_time);
  if (tc_hard_move_depth != 5) log_note("    TC Hard Move Depth set to %d", tc_hard_move_depth);
  if (tc_normal_move_time != 80) log_note("    TC Normal Move Time set to %d", tc_normal_move_time);
  if (tc_max_move_time != 100) log_note("    TC Max Move Time set to %d", tc_max_move_time);
  for (int slot = 0; slot < PIECE_CP_SLOTS; slot++)
    if (piece_cp[slot] != 0) log_note("    %s adjustment set to %d cp", PIECE_CP_REPORT_NAMES[slot], piece_cp[slot]);
  if (rook_endgame_scaling != 100) log_note("    Rook endgame scaling to %d percent", rook_endgame_scaling);
  if (always_score_main_move) log_note("    Always Score Main Move set to true");
  if (display_upperbounds) log_note("    Display Upperbounds set to true");
  if (use_large_pages) log_note("    Use Large Pages set to true");
}

// What became of large pages at the last set-up of the hash memory (a fact, shown always).
void report_large_pages() {
  // Indexed by the LargePageStatus values 0 to 5 in enum order; the range check below means any
  // other value writes no line.
  static const char *const TEXTS[] = {
      "    Using large pages.",
      "    Large pages not used (no hugetlbfs mount).",
      "    Large pages not used (no huge page size).",
      "    Large pages not used - the huge page size is unusable.",
      "    Large pages not used - mmap () of the hugetlbfs file failed.",
      "    Large pages not used - user choice.",
  };
  if (large_page_status >= 0 && large_page_status < (int)(sizeof TEXTS / sizeof TEXTS[0]))
    log_note("%s", TEXTS[large_page_status]);
}

void report_position() {
  if (!start_position_command()) log_note("     Position set to %s", position_command);
}

char diagram_letter(int code) {
  // Codes 0 and 1 both show an empty square; pairs from 2 on give white in upper case and black in
  // lower case, pawn through king, and any code outside 0 to 13 shows '?'.
  static const char LETTERS[14] = {'.', '.', 'P', 'p', 'N', 'n', 'B', 'b', 'R', 'r', 'Q', 'q', 'K', 'k'};
  return code >= 0 && code < 14 ? LETTERS[code] : '?';
}
}  // namespace

const char *priority_class_name() {
  // The text lives in a static buffer, so each call overwrites the text returned by the call
  // before.
  static char text[32];
  snprintf(text, sizeof text, "nice %d", own_nice_value());
  return text;
}

void write_system_report() {
  time_t now = time(nullptr);
  struct tm local;
  // asctime_r writes a line of 26 bytes ending in a newline; when localtime_r fails the date stays
  // a bare newline.
  char date[64] = "\n";
  if (localtime_r(&now, &local)) asctime_r(&local, date);
  log_note("%s", date);
  char command_line[COMMAND_LINE_CHARS];
  read_command_line_text(command_line, sizeof command_line);
  log_note("%s", command_line);
  log_note("%s", "");
  report_processor();
  report_memory_and_system();
  log_note("%s", "");
  report_handshakes_and_pool();
  report_tablebases_and_priorities();
  report_search_settings();
  report_large_pages();
  report_position();
  log_note("%s", "");
}

void open_text_log() {
  // A second "Log true" starts a new file; the old one is finished rather than left open.
  close_text_log();
  bool child = is_child;
  // A child's file is named "uci_child" with its own process id and the main process's file "uci"
  // with 0; the chosen name is stored in text_log_name.file for closing and flushing.
  FILE *log = create_numbered_log(child ? "uci_child" : "uci", "txt", child ? own_process_id() : 0,
                                  text_log_name.file, sizeof text_log_name.file);
  // text_log is already closed at this point, so after a failure no log is open and the GUI learns
  // the reason from an info string.
  if (!log) {
    send_info_string("Log file could not be created, error: %s (%d)", strerror(errno), errno);
    return;
  }
  text_log = log;
  log_open_ticks = tick_count();
  write_system_report();
}

void close_text_log() { close_log(&text_log, text_log_name); }

// Move numbering by moves played: 1 gives "1.e4", 2 gives "1. ..e5" and 3 gives "2." followed by
// the move, because (moves + 1) / 2 is the move number and an even count marks Black's move. 0
// prints only the FEN, in parentheses.
void log_board_diagram(int moves, const char *last_move) {
  FILE *log = text_log;
  if (!log) return;
  char fen[96];
  board_to_fen(fen);
  // The last move is the command's own text, which may hold anything.
  char move[8];
  // At most seven characters of the move are kept, which leaves room for the terminator.
  snprintf(move, sizeof move, "%s", last_move);
  replace_control_characters(move);
  fprintf(log, "\n");
  if (moves > 0)
    fprintf(log, "              %d.%s%s       %s\n", (moves + 1) / 2, moves % 2 == 0 ? " .." : "", move, fen);
  else
    fprintf(log, "                             ( %s )\n", fen);
  // Ranks run from 7 down to 0 so that Black's side is printed first; square index rank * 8 + file
  // puts a1 at 0.
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(log, "\n            ");
    for (int file = 0; file < 8; file++) fprintf(log, "%c ", diagram_letter(word_code(position.at(rank * 8 + file))));
  }
  fprintf(log, "\n\n");
  // Flushed after each diagram so that the whole board is in the file even if the process ends
  // without closing the log.
  flush_log(&text_log, text_log_name);
}
