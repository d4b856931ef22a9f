#include "frontend/dispatcher.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/process_pool.h"
#include "frontend/output.h"
#include "frontend/startup.h"
#include "frontend/text_log.h"
#include "platform/platform.h"
#include "position/fen.h"
#include "position/move.h"
#include "position/position.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/root_search.h"
#include "search/root_driver.h"
#include "search/ply_record.h"

// Everything here may be left by the non-local jump out of a search ("stop" inside
// poll_input), so the frames hold only plain data.
// One character more than the longest line taken: for a longer line it tells whether the
// part that fits ends with a whole word.
char input_line[COMMAND_CHARS + 1];

namespace {
const char AUTHOR[] = "the Zelvo developers";
constexpr int NAME_CHARS = 512;

// The text from a given character of the line on; empty when the line is shorter.
const char *argument_at(const char *line, size_t offset) {
  return strlen(line) > offset ? line + offset : "";
}

bool idle() { return !searching && !pondering; }
bool search_running() { return searching; }
// "deny" needs a second root move to fall back on.
bool deny_allowed() {
  return searching && multipv >= 2 && root_moves[1].move != 0;
}

void command_quit(char *line) { quit_engine(); }

void command_stop(char *line) {
  handle_stop_command();
}

void command_ponderhit(char *line) {
  handle_ponderhit_command();
}

void command_ucinewgame(char *line) {
  send_to_children("%s", line);
  new_game();
}

void command_wuxa(char *line) {
  send_line("option name NalimovPath type path default <empty>");
  send_line("option name NalimovCache type slider min 1 max 256 default 1");
  send_line("option name Hash File type file default *.zvh");
  send_line("wuxaok");
  wuxa_mode = true;
}

void command_kelm(char *line) {
  send_line("option name kelm_randomizer_threshold type spin default 8 min 1 max 512");
  send_line("option name kelm_randomizer_mode type check default false");
  send_line("option name kelm_randomizer_reset type button");
  send_line("kelmok");
  kelm_mode = true;
}

void command_tovi(char *line) {
  send_line("toviok");
  tovi_mode = true;
}

// A position of the controller's, kept apart from the game position.
Position probe_record;

int clamp_score(long long score) {
  return (int)(score < -HASH_SCORE_BIAS ? -HASH_SCORE_BIAS : score > HASH_SCORE_BIAS ? HASH_SCORE_BIAS : score);
}

// The entry of the key with the greatest depth above 0 (the first of equal ones), 0 when none.
HashEntry deepest_entry(uint64_t key) {
  HashEntry deepest = 0;
  uint64_t bucket = hash_bucket_index(key);
  for (int i = 0; i < 4; i++) {
    HashEntry entry = hash_word_load(bucket + i);
    if (hash_entry_matches(entry, key) && hash_entry_depth(entry) > hash_entry_depth(deepest)) deepest = entry;
  }
  return deepest;
}

void command_probe(char *line) {
  const char *fen = line + 6;
  if (!parse_fen_record(&probe_record, fen)) return;
  HashEntry entry = deepest_entry(probe_record.key);
  if (!entry) {
    send_info_string("Probed position not found.");
    return;
  }
  const char *bound = "";
  if (hash_entry_is_exact(entry))
    bound = " ex ";
  else if (hash_entry_is_lower(entry))
    bound = " lb ";
  else if (hash_entry_is_upper(entry))
    bound = " ub ";
  char score[16] = "";
  if (*bound) snprintf(score, sizeof score, "%d", hash_entry_score(entry));
  // The FEN is echoed whole; the writer cuts a reply longer than a GUI line.
  send_line("info probe position %s move %s depth %d%s%s", fen, move_text(hash_entry_move(entry)),
            hash_entry_depth(entry) / 2 - 3, bound, score);
}

void command_write(char *line) {
  const char *blank = strchr(line + 6, ' ');
  if (!blank) return;  // a score without a position
  if (!parse_fen_record(&probe_record, blank + 1)) return;
  int score = clamp_score(strtoll(line + 6, nullptr, 10));
  HashEntry entry = deepest_entry(probe_record.key);
  store_hash_forced(probe_record.key, entry ? hash_entry_move(entry) : 0, score + HASH_SCORE_BIAS);
}

void command_uci(char *line) {
  char name[NAME_CHARS];
  build_id_name(program_path, name, sizeof name);
  send_line("id name %s", name);
  send_line("id author %s", AUTHOR);
  send_option_list();
  send_line("uciok");
}

void command_isready(char *line) { send_line_always("readyok"); }

void command_slave_mode(char *line) {
  send_to_children("%s", line);
  slave_mode = atoi(argument_at(line, 11));
}

void command_position(char *line) {
  send_to_children("%s", line);
  size_t length = strlen(line);
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\n' || line[length - 1] == '\r'))
    line[--length] = 0;
  // A refused line changes nothing; an accepted one is kept without the moves it could not
  // play, so that moves appended by "play" and the rebuild after a search follow the game.
  size_t kept = 0;
  const int moves = apply_position_command(line, html_move_rows, &kept);
  if (moves < 0) return;
  memcpy(position_command, line, kept);
  position_command[kept] = 0;
  // The line's last five characters are its last move (with a blank before a four-letter one).
  log_board_diagram(moves, length > 5 ? line + length - 5 : line);
}

void command_play(char *line) {
  const char *text = strlen(line) > 5 ? line + 5 : "";
  play_game_move(text, position_command, sizeof position_command);
}

// The root move the root search is searching now.
bool being_searched(Move move) { return same_move_with_promotion(move, ply_stack[1].move); }

void command_deny(char *line) {
  send_to_children("%s", line);
  Move denied = parse_move_plain(argument_at(line, 5), false);
  multipv--;
  int kept = 0;
  for (int i = 0; i < ROOT_MOVES_SIZE && root_moves[i].move; i++)
    if (!same_move_with_promotion(root_moves[i].move, denied)) root_moves[kept++] = root_moves[i];
  for (int i = kept; i < ROOT_MOVES_SIZE && root_moves[i].move; i++) root_moves[i] = RootMove{};
  const RootMove &best = root_moves[0];
  if (slave_count != 0 && multipv == 1 && best.depth >= 20)
    send_line_always("%d %d %d %" PRIu64 " %s", go_id, best.depth, best.score, best.nodes, best.pv);
  if (being_searched(denied)) {
    log_note("Deny move is currently being searched, restarting.");
    restart_requested = true;
    leave_search();
  }
}

void command_posted(char *line) {
  int depth, score;
  uint64_t key;
  char text[16];
  if (sscanf(argument_at(line, 7), "%d %d %" SCNx64 " %15s", &depth, &score, &key, text) != 4) return;
  Move move = parse_move(text, false);
  // What the table already knows: its deepest exact entry E and the deepest other entry.
  HashEntry exact = 0;
  int exact_depth = 0, other_depth = 0;
  uint64_t bucket = hash_bucket_index(key);
  for (int i = 0; i < 4; i++) {
    HashEntry entry = hash_word_load(bucket + i);
    if (!entry || !hash_entry_matches(entry, key)) continue;
    int entry_depth = hash_entry_depth(entry);
    if (hash_entry_is_exact(entry)) {
      if (!exact || entry_depth > exact_depth) {
        exact = entry;
        exact_depth = entry_depth;
      }
    } else if (entry_depth > other_depth) {
      other_depth = entry_depth;
    }
  }
  if (exact_depth + 4 > other_depth && exact_depth + 6 > depth) {
    log_note("post rejected: %d %d %s", exact_depth, exact ? hash_entry_score(exact) : -HASH_SCORE_BIAS,
             move_text(exact ? hash_entry_move(exact) : 0));
    return;
  }
  int biased = clamp_score(score) + HASH_SCORE_BIAS;
  store_hash_lower(key, (uint32_t)move, depth, biased);
  store_hash_upper(key, (uint32_t)move, depth, biased);
}

void command_take(char *line) {
  send_to_children("%s", line);
  Move taken = parse_move_plain(argument_at(line, 5), false);
  bool restart = !(same_move_with_promotion(taken, root_moves[0].move) && being_searched(taken));
  for (int i = 0; i < ROOT_MOVES_SIZE && root_moves[i].move; i++)
    if (same_move_with_promotion(root_moves[i].move, taken)) root_moves[0] = root_moves[i];
  for (int i = 1; i < ROOT_MOVES_SIZE && root_moves[i].move; i++) root_moves[i] = RootMove{};
  if (restart) {
    restart_requested = true;
    leave_search();
  }
}

void command_tt(char *line) { handle_tt_command(line); }

void command_go(char *line) { handle_go_command(line); }

void command_setoption(char *line) { handle_setoption(argument_at(line, 15)); }

struct Command {
  const char *keyword;
  bool (*gate)();             // null: always open
  bool swallow_when_closed;   // a closed gate ends the line instead of trying further keywords
  void (*action)(char *line);
};

// Case-insensitive prefixes, the first match wins. "ucinewgame" outside idle time must not
// go on to match "uci".
const Command COMMANDS[] = {
    {"quit", nullptr, false, command_quit},
    {"stop", nullptr, false, command_stop},
    {"ponderhit", nullptr, false, command_ponderhit},
    {"ucinewgame", idle, true, command_ucinewgame},
    {"wuxa", nullptr, false, command_wuxa},
    {"kelm", nullptr, false, command_kelm},
    {"tovi", nullptr, false, command_tovi},
    {"probe ", nullptr, false, command_probe},
    {"write ", nullptr, false, command_write},
    {"uci", nullptr, false, command_uci},
    {"isready", nullptr, false, command_isready},
    {"slave mode", nullptr, false, command_slave_mode},
    {"position", idle, false, command_position},
    {"play", idle, false, command_play},
    {"deny", deny_allowed, false, command_deny},
    {"posted", nullptr, false, command_posted},
    {"take", search_running, false, command_take},
    {"tt", idle, false, command_tt},
    {"go", idle, false, command_go},
    {"setoption name", nullptr, false, command_setoption},
};
}  // namespace

void dispatch_command(char *line) {
  for (const Command &command : COMMANDS) {
    if (strncasecmp(line, command.keyword, strlen(command.keyword)) != 0) continue;
    if (command.gate && !command.gate()) {
      if (command.swallow_when_closed) return;
      continue;
    }
    command.action(line);
    return;
  }
}

namespace {
constexpr int LONGEST_LINE = COMMAND_CHARS - 1;

// A line longer than the buffers is still one line, and no piece of it may run as a command
// of its own. Only a position command can use the part that fits, up to its last whole move
// (a move text cut short could name another move, e7e8 for e7e8n); anything else would do
// something other than what was asked, so it is dropped. False when nothing is kept.
bool keep_whole_moves_of_long_line(char *line) {
  if (strncasecmp(line, "position", 8) != 0) return false;
  // The character just after the part that fits ends it when it is a blank.
  char *end = line + LONGEST_LINE;
  while (end > line && *end != ' ') end--;
  if (end == line) return false;
  *end = 0;
  return true;
}
}  // namespace

void handle_input_line() {
  bool cut = false;
  int length = read_input_line(input_line, LONGEST_LINE + 1, &cut);
  if (length < 0) {
    log_note("*** - input pipe corrupted or cut off, quitting.");
    quit_engine();
  }
  log_line("-->> %s", input_line);
  note_child_input(input_line);
  if (cut || length > LONGEST_LINE) {
    if (!keep_whole_moves_of_long_line(input_line)) {
      send_info_string("Input line longer than %d characters ignored.", LONGEST_LINE);
      return;
    }
    send_info_string("Input line longer than %d characters cut after its last whole move.", LONGEST_LINE);
  }
  dispatch_command(input_line);
}

void poll_input() {
  for (;;) {
    InputPoll state = poll_stdin(LONGEST_LINE + 1);
    if (state == INPUT_NONE) return;
    if (state == INPUT_POLL_FAILED) log_note("*** - poll returns -1, errno: %d", errno);
    handle_input_line();
  }
}

// The name is "Zelvo" and what follows the product name in the program's file name (up to
// its first "."), or the words before the product name, "Zelvo" and what follows it:
// "My Zelvo 4.exe" gives "My Zelvo 4", "engine64" gives "Zelvo engine64".
void build_id_name(const char *program, char *name, size_t size) {
  const char *base = program;
  for (const char *p = program; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  char collected[NAME_CHARS] = " ";
  size_t collected_length = 1;
  char prefix[NAME_CHARS] = "";
  bool found = false;
  for (const char *p = base; *p;) {
    if (strncasecmp(p, "Zelvo", 5) == 0) {
      memcpy(prefix, collected, collected_length - 1);
      prefix[collected_length - 1] = 0;
      collected[0] = ' ';
      collected[1] = 0;
      collected_length = 1;
      found = true;
      p += 5;
      continue;
    }
    char c = *p++;
    if (c == ' ' && collected[collected_length - 1] == ' ') continue;
    if (collected_length + 1 >= sizeof collected) continue;
    collected[collected_length++] = c;
    collected[collected_length] = 0;
  }
  if (strcmp(collected, " ") == 0) collected[0] = 0;
  if (char *dot = strchr(collected, '.')) *dot = 0;
  if (found && prefix[0])
    snprintf(name, size, "%s Zelvo%s", prefix + 1, collected);
  else
    snprintf(name, size, "Zelvo%s", collected);
}
