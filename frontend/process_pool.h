// The process pool: the shared hash memory, the exchange area and the child processes that
// search beside the main process, each fed by its own command pipe.
#pragma once
#include <cstdint>

// Stores the hash size (MB) in hash_mb and sets up the hash memory and the exchange area; in
// the main process it also starts the children and waits until they are ready. A later call
// in the main process restarts the whole pool (the children quit and are replaced). False
// when the hash memory of the asked size cannot be had; the engine then keeps a smaller one
// (hash_mb says which), so the hash memory always exists afterwards.
bool setup_processes(int megabytes);

// A load's way to replace the hash memory without losing it on a failure: a new memory of the
// given size (zeroed, on huge pages when they are asked for) is made beside the one in use,
// which stays untouched; the load fills it, then either gives it up or has the pool restarted
// on it. Null (errno set) when the memory cannot be had.
void *prepare_hash_memory(int megabytes);
void discard_prepared_hash_memory();
// Restarts the pool (as setup_processes does) with the prepared memory, and its contents, as
// the hash memory. False when it could not be taken over: the pool then has a new memory of
// its own, as setup_processes makes it.
bool setup_processes_on_prepared_memory();

// Releases what setup_processes holds (at quit); a child marks itself exited on the way.
void release_processes();

// In a child, once its start-up is complete: tells the main process it is ready.
void mark_child_ready();

// Applies the Child Process Priority setting to every running child.
void apply_child_priority();

// Outcome of the last creation of the hash memory (the system report reads it).
enum LargePageStatus {
  LARGE_PAGES_USED = 0,
  LARGE_PAGES_NO_MOUNT = 1,
  LARGE_PAGES_NO_PAGE_SIZE = 2,
  LARGE_PAGES_TOO_SMALL = 3,
  LARGE_PAGES_MAPPING_FAILED = 4,
  LARGE_PAGES_NOT_ASKED = 5,
};
extern int large_page_status;

// Reports a failed system call to the GUI: its name, the error number and the system's text.
void report_api_error(const char *call, unsigned error_code);

// Test hook: with the environment variable ZELVO_TEST_CHILD_INPUT naming a directory, every
// child appends each line it receives to "child.<shared file number>.<index>.txt" there.
void note_child_input(const char *line);
