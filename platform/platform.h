// The small Linux layer under the engine: clock, sleep, process facts, priorities,
// the standard-output line writer and the line reader on standard input.
#pragma once
#include <cstddef>
#include <cstdint>

// Milliseconds of a monotonic clock as a 32-bit count that wraps; differences are taken
// in unsigned 32-bit arithmetic.
uint32_t tick_count();
void sleep_ms(uint32_t ms);
int own_process_id();
// Processors this process may run on (at least 1). Tests may set the count through the
// environment variable ZELVO_TEST_PROCESSORS.
int processor_count();

// Process priority levels of the options: 0 normal, 1 below normal, 2 low (idle); any other
// value leaves the priority alone. Normal is the nice value the process had at its first call.
// Returns false when the system refused the change (raising priority needs privilege).
bool set_process_priority(int pid, int level);

// Writes the whole buffer to standard output with as few writes as the pipe allows (one
// for a line of ordinary length), retrying on partial writes and interrupts.
bool write_stdout(const char *data, size_t length);

// Standard input is read by the engine's own buffer, never through stdio.
bool stdin_is_terminal();
void discard_terminal_input();

// Reads the next line of input into text (max_chars characters at most, then a terminator).
// A line ends at a line feed, a carriage return, or both as CR LF; the line end is consumed
// but not stored. A longer line stays one line: text gets its first max_chars characters,
// *cut is set, and the rest of it is dropped as it arrives, never returned as a line of its
// own. Blocks until a line is complete (or known to be too long) or input ends. Returns the
// number of characters stored, or -1 at the end of input or on a read error with nothing
// left to return.
int read_input_line(char *text, int max_chars, bool *cut);

enum InputPoll { INPUT_NONE, INPUT_READY, INPUT_POLL_FAILED };
// Without blocking: INPUT_READY when read_input_line would return at once (a complete line,
// or the start of one too long, is buffered, or input has ended), INPUT_NONE when nothing
// complete is waiting, INPUT_POLL_FAILED when the system could not be asked (errno tells why).
InputPoll poll_stdin(int max_chars);

// Forgets everything buffered and makes the reader read fd 0 afresh (for tests that
// redirect standard input).
void reset_input_reader();

// The huge page the tables and the hash memory ask for, and whether a size is made of whole ones.
constexpr uint64_t HUGE_PAGE_BYTES = uint64_t(2) << 20;
inline bool is_whole_huge_pages(uint64_t bytes) { return bytes >= HUGE_PAGE_BYTES && bytes % HUGE_PAGE_BYTES == 0; }

// Zeroed memory for a large table that the search reads at random (the hash), aligned to 64
// bytes and, from 2 MB up, to 2 MB with the kernel asked for huge pages: a random probe then
// rarely misses the address-translation cache. Null when memory is short; free with std::free.
void *allocate_table_memory(size_t bytes);
// Asks for huge pages for memory not yet written (a whole 2 MB block on a 2 MB boundary); only
// advice, nothing changes where the system gives none.
void advise_huge_pages(void *memory, size_t bytes);
