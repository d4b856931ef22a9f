#include "frontend/startup.h"

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/options.h"
#include "frontend/output.h"
#include "eval/eval_tables.h"
#include "eval/pawn_eval.h"
#include "frontend/process_pool.h"
#include "frontend/text_log.h"
#include "platform/platform.h"
#include "platform/shared_memory.h"
#include "position/fen.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/move_tables.h"
#include "search/root_search.h"
#include "tablebase/tb_services.h"

namespace {
const char START_FILE_NAME[] = "zelvo.config";
constexpr int CHILD_NUMBERS = 7;
constexpr int MAIN_NUMBERS = 3;

// A whole argument as a decimal number (optional sign); false for anything else.
bool parse_number(const char *text, long long *value) {
  const char *p = text;
  if (*p == '+' || *p == '-') p++;
  if (!isdigit((unsigned char)*p)) return false;
  char *end;
  long long parsed = strtoll(text, &end, 10);
  if (*end != 0) return false;
  *value = parsed;
  return true;
}

int clamp_to_int(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

// Leading decimal number of a text, saturated to int (0 when there are no digits).
int leading_number(const char *text) {
  return clamp_to_int(strtoll(text, nullptr, 10));
}

void report_king_safety_difference(int index, int built_in, int computed) {
  send_line("%d %d %d", index, built_in, computed);
}

void switch_randomizer_on() {
  if (!randomizer_bitmap) randomizer_bitmap = (unsigned char *)calloc(RANDOMIZER_BITMAP_BYTES, 1);
}

// Exactly seven numbers with an index inside the pool they name: anything else must not be
// taken for a child, or it would index the status words out of range.
bool read_child_numbers(char **numbers) {
  long long value[CHILD_NUMBERS];
  for (int k = 0; k < CHILD_NUMBERS; k++)
    if (!parse_number(numbers[k], &value[k])) return false;
  if (value[4] < 2 || value[4] > MAX_PROCESSES || value[5] < 1 || value[5] >= value[4]) return false;
  hash_owner_id = clamp_to_int(value[0]);
  hash_mb = clamp_to_int(value[2]);
  shared_file_number = clamp_to_int(value[3]);
  process_count = (int)value[4];
  process_index = (int)value[5];
  exchange_owner_id = clamp_to_int(value[6]);
  overridden_parent_id = 0;
  return true;
}

void read_main_numbers(int count, char **numbers) {
  if (count > MAIN_NUMBERS) count = MAIN_NUMBERS;
  if (count >= 2) {
    overridden_parent_id = leading_number(numbers[0]);
    int cap = leading_number(numbers[1]);
    if (cap < cpu_count) cpu_count = cap < 1 ? 1 : cap;
  }
  if (count >= 3) hash_mb = leading_number(numbers[2]);
}
}  // namespace

void read_start_file(const char *path) {
  // Opened without waiting and read only when it is a plain file: opening a FIFO waits for a
  // writer, and start-up must never hang on what happens to lie in the start directory.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat facts;
  FILE *file = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) ? fdopen(fd, "r") : nullptr;
  if (!file) {
    close(fd);
    return;
  }
  char word[COMMAND_CHARS];
  int got = fscanf(file, "%8191s", word);
  fclose(file);
  if (got != 1) return;
  if (strncmp(word, "randomize", 9) != 0 && strncmp(word, "RANDOMIZE", 9) != 0) return;
  switch_randomizer_on();
  if (strlen(word) > 10 && isdigit((unsigned char)word[10])) randomizer_threshold = leading_number(word + 10);
}

void read_command_line(int argc, char **argv) {
  program_path = argc > 0 && argv[0] ? argv[0] : "engine";
  int numbers = argc > 1 ? argc - 1 : 0;
  max_cpus = MAX_PROCESSES;
  int processors = processor_count();
  cpu_count = processors < 1 ? 1 : processors;
  is_child = numbers == CHILD_NUMBERS && read_child_numbers(argv + 1);
  if (is_child) return;
  hash_owner_id = exchange_owner_id = shared_file_number = 0;
  process_count = process_index = overridden_parent_id = 0;
  hash_mb = HASH_MB_DEFAULT;
  read_main_numbers(numbers, argv + 1);
}

int round_hash_size(int megabytes) {
  if (megabytes < 2) return 1;
  if (megabytes > HASH_MB_MAX) megabytes = HASH_MB_MAX;
  int size = 1;
  while (size * 2 <= megabytes) size *= 2;
  return size;
}

void new_game() {
  largest_clock = 0;
  memset(root_moves, 0, sizeof root_moves);
  reset_search_tables();
  clear_hash_table();
  clear_pawn_hash();
}

namespace {
[[noreturn]] void leave_engine(int status) {
  log_note("quit command received.");
  close_text_log();
  send_to_children("quit");
  close_html_log();
  release_processes();
  exit(status);
}
}  // namespace

void quit_engine() { leave_engine(0); }

void quit_engine_fatal() { leave_engine(1); }

void engine_main(int argc, char **argv) {
  // A child whose pipe or a GUI that went away must not kill the process with a signal.
  signal(SIGPIPE, SIG_IGN);
  memset(&position, 0, sizeof position);
  compare_king_safety_table(king_safety_table.data(), report_king_safety_difference);
  read_start_file(START_FILE_NAME);
  read_command_line(argc, argv);
  // Children started in the same second must not shuffle their root moves alike.
  srand((unsigned)time(nullptr) + (is_child ? (unsigned)own_process_id() * 7919u : 0u));
  // A child whose main process is gone has nothing left to do; one that runs shows under its
  // main process's name.
  if (is_child) {
    follow_parent(exchange_owner_id);
    take_name_of(exchange_owner_id, program_path);
  }
  hash_mb = round_hash_size(hash_mb);
  nalimov_cache_mb = 1;
  setup_processes(hash_mb);
  snprintf(position_command, sizeof position_command, "%s", START_FEN);
  hash_file[0] = 0;
  // Input is read by the engine's own reader; lines go out whole. Plain formatted output
  // (the tablebase code's fatal lines) must not wait in a buffer either.
  setvbuf(stdout, nullptr, _IONBF, 0);
  pipe_input = !stdin_is_terminal();
  if (!pipe_input) discard_terminal_input();
  set_hash_age(0);
  tb_set_cache_size(1);
  // Without its pawn hash the evaluation computes every pawn structure afresh.
  if (!allocate_pawn_hash()) log_note("no memory for the pawn hash");
  searching = false;
  parse_fen(START_FEN);
  mark_child_ready();
  nalimov_path[0] = 0;
  if (!is_child) {
    nalimov_cache_mb = MAIN_NALIMOV_CACHE_MB;
    tb_set_cache_size(MAIN_NALIMOV_CACHE_MB);
    snprintf(nalimov_path, sizeof nalimov_path, "%s", DEFAULT_NALIMOV_PATH);
    tb_reinit();
  }
  new_game();
  set_process_priority(own_process_id(), main_priority);
  for (;;) {
    // Each go has ended by the time its line returns here.
    handle_deferred_options();
    handle_input_line();
  }
}
