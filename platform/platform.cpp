#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <sched.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

uint32_t tick_count() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

void sleep_ms(uint32_t ms) {
  timespec left = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int own_process_id() { return (int)getpid(); }

int processor_count() {
  // Test hook: lets a test start children on a machine with fewer processors.
  if (const char *forced = getenv("ZELVO_TEST_PROCESSORS")) {
    int count = atoi(forced);
    if (count > 0) return count;
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? (int)online : 1;
}

// Niceness stands in for the priority classes: normal is the nice value at start-up,
// below normal ten steps lower in priority, low the lowest priority there is.
bool set_process_priority(int pid, int level) {
  static bool have_start_nice = false;
  static int start_nice = 0;
  if (!have_start_nice) {
    errno = 0;
    int value = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) start_nice = value;
    have_start_nice = true;
  }
  int nice_value;
  switch (level) {
    case 0: nice_value = start_nice; break;
    case 1: nice_value = start_nice + 10 > 19 ? 19 : start_nice + 10; break;
    case 2: nice_value = 19; break;
    default: return true;
  }
  return setpriority(PRIO_PROCESS, (id_t)pid, nice_value) == 0;
}

bool write_stdout(const char *data, size_t length) {
  while (length > 0) {
    ssize_t written = write(1, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= (size_t)written;
  }
  return true;
}

bool stdin_is_terminal() { return isatty(0) == 1; }

void discard_terminal_input() { tcflush(0, TCIFLUSH); }

// The reader keeps what read() returned beyond the current line for the next call.
// Only plain bytes and indices live here: the search may leave a dispatch through a
// non-local jump at any time, so nothing may need destruction.
namespace {
constexpr int INPUT_BUFFER_BYTES = 262144;  // room for two of the longest lines the engine takes
char input_buffer[INPUT_BUFFER_BYTES];
int input_start = 0;
int input_end = 0;
bool input_ended = false;
// The rest of a line too long for the caller is dropped up to the line's end as it arrives.
bool skipping_rest_of_line = false;
// The last line ended in a carriage return: a line feed right after it is part of that end.
bool line_feed_may_follow = false;

enum LineKind { LINE_ENDED, LINE_AT_INPUT_END, LINE_TOO_LONG };

// Offset of the first line end (line feed or carriage return) in the next `limit` bytes, or -1.
int find_line_end(int limit) {
  for (int i = 0; i < limit; i++) {
    const char c = input_buffer[input_start + i];
    if (c == '\n' || c == '\r') return i;
  }
  return -1;
}

// Consumes the line end at the start of the buffer.
void consume_line_end() {
  line_feed_may_follow = input_buffer[input_start] == '\r';
  input_start++;
}

// Drops the buffered bytes that belong to no line: the line feed of a CR LF pair and the rest
// of a line that was too long. False while that rest goes on beyond what is buffered.
bool drop_leftovers() {
  for (;;) {
    if (line_feed_may_follow && input_start < input_end) {
      if (input_buffer[input_start] == '\n') input_start++;
      line_feed_may_follow = false;
    }
    if (!skipping_rest_of_line) return true;
    const int end = find_line_end(input_end - input_start);
    if (end < 0) {
      input_start = input_end;
      return false;
    }
    input_start += end;
    consume_line_end();
    skipping_rest_of_line = false;
  }
}

// Length of the next line (without its line end) and how it ends; -1 when it is not complete
// in the buffer yet. A line longer than max_chars is known as such once max_chars + 1 of its
// characters are buffered.
int buffered_line_length(int max_chars, LineKind *kind) {
  if (!drop_leftovers()) return -1;
  const int available = input_end - input_start;
  const int end = find_line_end(available < max_chars + 1 ? available : max_chars + 1);
  if (end >= 0) {
    *kind = LINE_ENDED;
    return end;
  }
  if (available > max_chars) {
    *kind = LINE_TOO_LONG;
    return max_chars;
  }
  if (input_ended && available > 0) {
    *kind = LINE_AT_INPUT_END;
    return available;
  }
  return -1;
}

// One read() into the free space; false at the end of input or on an error.
bool fill_input_buffer() {
  if (input_start > 0) {
    memmove(input_buffer, input_buffer + input_start, (size_t)(input_end - input_start));
    input_end -= input_start;
    input_start = 0;
  }
  for (;;) {
    ssize_t got = read(0, input_buffer + input_end, (size_t)(INPUT_BUFFER_BYTES - input_end));
    if (got > 0) {
      input_end += (int)got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    input_ended = true;
    return false;
  }
}

// The buffer must hold a line that is too long with the character after it.
int usable_max_chars(int max_chars) { return max_chars > INPUT_BUFFER_BYTES - 2 ? INPUT_BUFFER_BYTES - 2 : max_chars; }
}  // namespace

int read_input_line(char *text, int max_chars, bool *cut) {
  max_chars = usable_max_chars(max_chars);
  for (;;) {
    LineKind kind;
    const int length = buffered_line_length(max_chars, &kind);
    if (length >= 0) {
      memcpy(text, input_buffer + input_start, (size_t)length);
      text[length] = 0;
      input_start += length;
      if (kind == LINE_ENDED) consume_line_end();
      skipping_rest_of_line = kind == LINE_TOO_LONG;
      *cut = kind == LINE_TOO_LONG;
      return length;
    }
    if (input_ended) return -1;
    fill_input_buffer();
  }
}

InputPoll poll_stdin(int max_chars) {
  max_chars = usable_max_chars(max_chars);
  for (;;) {
    LineKind kind;
    if (input_ended || buffered_line_length(max_chars, &kind) >= 0) return INPUT_READY;
    pollfd request = {0, POLLIN, 0};
    int ready = poll(&request, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return INPUT_POLL_FAILED;
    }
    if (ready == 0) return INPUT_NONE;
    // Readable, hung up or failed: the read below cannot block and tells which.
    fill_input_buffer();
  }
}

void reset_input_reader() {
  input_start = input_end = 0;
  input_ended = false;
  skipping_rest_of_line = false;
  line_feed_may_follow = false;
}

void *allocate_table_memory(size_t bytes) {
  const bool huge = is_whole_huge_pages(bytes);
  void *memory = std::aligned_alloc(huge ? (size_t)HUGE_PAGE_BYTES : 64, bytes);
  if (!memory) return nullptr;
  if (huge) advise_huge_pages(memory, bytes);
  std::memset(memory, 0, bytes);
  return memory;
}

void advise_huge_pages(void *memory, size_t bytes) { madvise(memory, bytes, MADV_HUGEPAGE); }
