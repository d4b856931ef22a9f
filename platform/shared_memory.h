// Named shared memory and the processes of the pool: POSIX shared-memory segments (and files on
// a hugetlbfs mount), the program started again as a child with a command pipe, and the
// liveness tests that keep every wait for a child finite.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Named memory ----
// A new segment under /dev/shm (name with a leading slash), mode 0600, created exclusively and
// fully allocated, so that a full /dev/shm is an error here rather than a fault later. Null on
// failure, with errno set.
void *create_shared_segment(const char *name, uint64_t bytes);
// Maps an existing segment whole; its size goes to *bytes. Null on failure.
void *open_shared_segment(const char *name, uint64_t *bytes);
void remove_shared_segment(const char *name);
// Gives a segment another name (both with their leading slash); an existing segment of that
// name is replaced. False (errno set) when the system refuses.
bool rename_shared_segment(const char *from, const char *to);

// The same on a plain path (a file on a hugetlbfs mount).
void *create_file_mapping(const char *path, uint64_t bytes);
void *open_file_mapping(const char *path, uint64_t *bytes);

void unmap_memory(void *base, uint64_t bytes);

// Directory of the first hugetlbfs mount of /proc/mounts; false when there is none.
bool find_hugetlbfs_mount(char *directory, size_t size);
// The default huge page size from /proc/meminfo in bytes, 0 when the system reports none.
uint64_t huge_page_bytes();

// Calls visit for every entry name of a directory ("." and ".." left out).
void for_each_directory_entry(const char *directory, void (*visit)(const char *directory, const char *name));
// False only when no process of this id exists any more.
bool process_exists(int pid);

// ---- Child processes ----
// Starts this program again (/proc/self/exe) with the given arguments (argv[0] first, null
// ended): a new pipe on its standard input, /dev/null on its standard output and error, no
// other descriptor. Returns the child's id and the pipe's non-blocking write end in
// *command_fd, or -1 with errno set.
int spawn_self_with_pipe(char *const argv[], int *command_fd);
// True when the child has ended (it is reaped then) or is no child of ours.
bool child_has_ended(int pid);
// Waits up to timeout_ms for the child to end, then kills it; either way it is reaped.
void reap_child(int pid, uint32_t timeout_ms);
void kill_child(int pid);
// Writes a whole line to a pipe, waiting while a full pipe's reader takes from it. A reader
// that has gone, or that takes nothing for PIPE_STALL_MS, loses the line (never raises
// SIGPIPE). False when the line was not delivered: the reader has stopped reading.
constexpr uint32_t PIPE_STALL_MS = 2000;
bool write_to_pipe(int fd, const char *data, size_t length);
void close_descriptor(int fd);

// In a child: takes the name of process pid (the main process) as its own, so that ps, top and
// pidof show one program rather than the "exe" of /proc/self/exe it was started through; the
// base name of program_path where that name cannot be read.
void take_name_of(int pid, const char *program_path);
// In a child: asks for SIGTERM when the parent ends; ends at once when it already has.
void follow_parent(int parent_pid);
