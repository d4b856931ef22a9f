#include "platform/shared_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char **environ;

namespace {

// A mapping may not exceed the address space (the 32-bit program).
bool fits_address_space(uint64_t bytes) { return bytes > 0 && bytes <= (uint64_t)SIZE_MAX / 2; }

// An address range of the given size that starts on a huge-page boundary: a larger range is
// reserved and trimmed. Null when the address space has no room.
void *reserve_aligned_range(uint64_t bytes) {
  const size_t span = (size_t)(bytes + HUGE_PAGE_BYTES);
  char *raw = static_cast<char *>(mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = ((uintptr_t)raw + HUGE_PAGE_BYTES - 1) & ~(uintptr_t)(HUGE_PAGE_BYTES - 1);
  char *aligned = reinterpret_cast<char *>(start);
  if (aligned > raw) munmap(raw, (size_t)(aligned - raw));
  char *end = aligned + bytes;
  if (end < raw + span) munmap(end, (size_t)(raw + span - end));
  return aligned;
}

#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;
#endif

// Asks the kernel to back a shared mapping with huge pages. The search reads the hash memory at
// random places, so with small pages nearly every probe also misses the translation buffer. The
// advice alone counts only where the system enables huge pages for shared memory; the collapse
// also works where it does not (recent kernels), but only on blocks that already hold a page.
// Both are best effort: a refusal leaves small pages, which work the same, only slower.
void advise_huge_shared(void *base, uint64_t bytes) {
  advise_huge_pages(base, (size_t)bytes);
  madvise(base, (size_t)bytes, MADV_COLLAPSE);
}

struct CollapseSlice {
  char *base;
  size_t bytes;
};

void *collapse_slice(void *slice) {
  const CollapseSlice *s = static_cast<const CollapseSlice *>(slice);
  madvise(s->base, s->bytes, MADV_COLLAPSE);
  return nullptr;
}

// The collapse allocates and zeroes every huge page of the object, which for gigabytes takes
// seconds in one thread (far longer where the system must first gather or fetch its free
// memory). A thread on each processor, eight at most, takes an equal share of the blocks; all
// are done before the memory is handed out, so the search starts on huge pages. A thread that
// cannot be started leaves its share to this one.
void collapse_in_parallel(void *base, uint64_t bytes) {
  constexpr int MOST_THREADS = 8;
  const uint64_t blocks = bytes / HUGE_PAGE_BYTES;
  int count = processor_count() < MOST_THREADS ? processor_count() : MOST_THREADS;
  if ((uint64_t)count > blocks) count = (int)blocks;
  CollapseSlice slices[MOST_THREADS];
  pthread_t threads[MOST_THREADS];
  bool started[MOST_THREADS] = {};
  // The threads take no signal: each is handled by the process's own thread as before.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  for (int k = 0; k < count; k++) {
    const uint64_t first = blocks * (uint64_t)k / (uint64_t)count, end = blocks * (uint64_t)(k + 1) / (uint64_t)count;
    slices[k] = {static_cast<char *>(base) + first * HUGE_PAGE_BYTES, (size_t)((end - first) * HUGE_PAGE_BYTES)};
    if (k > 0) started[k] = pthread_create(&threads[k], nullptr, collapse_slice, &slices[k]) == 0;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  for (int k = 0; k < count; k++)
    if (!started[k]) collapse_slice(&slices[k]);
  for (int k = 1; k < count; k++)
    if (started[k]) pthread_join(threads[k], nullptr);
}

// Maps the whole object. A shared-memory object of whole huge pages is placed on a huge-page
// boundary, advised to use huge pages and collapsed (a new one by several threads; for an
// existing one its creator has done most of it); a file on a hugetlbfs mount has them anyway.
// Where the address space has no room for the aligned range (the 32-bit program), the mapping
// goes anywhere.
void *map_descriptor(int fd, uint64_t bytes, bool shared_memory, bool created) {
  void *wanted = shared_memory && is_whole_huge_pages(bytes) ? reserve_aligned_range(bytes) : nullptr;
  const int flags = MAP_SHARED | (wanted ? MAP_FIXED : 0);
  void *base = mmap(wanted, (size_t)bytes, PROT_READ | PROT_WRITE, flags, fd, 0);
  if (base == MAP_FAILED) {
    int saved = errno;
    if (wanted) munmap(wanted, (size_t)bytes);
    errno = saved;
    return nullptr;
  }
  if (wanted && created) {
    advise_huge_pages(base, (size_t)bytes);
    collapse_in_parallel(base, bytes);
  } else if (wanted) {
    advise_huge_shared(base, bytes);
  }
  return base;
}

// Allocates the first small page of every huge-page block of a new object, so that the collapse
// finds each block and fills it with one huge page (much cheaper than collapsing a block of 512
// small pages). Allocating returns an error where touching would raise SIGBUS.
int seed_huge_blocks(int fd, uint64_t bytes) {
  for (uint64_t offset = 0; offset < bytes; offset += HUGE_PAGE_BYTES) {
    int failed = posix_fallocate(fd, (off_t)offset, 4096);
    if (failed) return failed;
  }
  return 0;
}

// Sizes, reserves and maps a freshly created descriptor; closes it in every case. Shared memory
// is fully allocated before it is handed out, so that a full /dev/shm is an error here and never
// a fault later; huge pages on a hugetlbfs mount are reserved when mapped.
void *size_and_map(int fd, uint64_t bytes, bool shared_memory) {
  void *base = nullptr;
  int failed = ftruncate(fd, (off_t)bytes) == 0 ? 0 : errno;
  if (!failed && shared_memory && is_whole_huge_pages(bytes)) failed = seed_huge_blocks(fd, bytes);
  if (!failed) {
    base = map_descriptor(fd, bytes, shared_memory, true);
    if (!base) failed = errno;
  }
  if (base && shared_memory) {
    failed = posix_fallocate(fd, 0, (off_t)bytes);
    if (failed) {
      munmap(base, (size_t)bytes);
      base = nullptr;
    }
  }
  close(fd);
  errno = failed;
  return base;
}

void *map_whole(int fd, uint64_t *bytes, bool shared_memory) {
  struct stat facts;
  void *base = nullptr;
  if (fstat(fd, &facts) == 0 && fits_address_space((uint64_t)facts.st_size)) {
    *bytes = (uint64_t)facts.st_size;
    base = map_descriptor(fd, *bytes, shared_memory, false);
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return base;
}

}  // namespace

namespace {
// Sizes and maps a newly created object; a failure removes its name again.
void *map_new_object(int fd, const char *name, uint64_t bytes, bool shared_memory, int (*remove)(const char *)) {
  if (fd < 0) return nullptr;
  // The creation mode passes through the umask, which could only narrow it anyway.
  fchmod(fd, 0600);
  void *base = size_and_map(fd, bytes, shared_memory);
  if (!base) {
    int saved = errno;
    remove(name);
    errno = saved;
  }
  return base;
}
}  // namespace

void *create_shared_segment(const char *name, uint64_t bytes) {
  if (!fits_address_space(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return map_new_object(fd, name, bytes, true, shm_unlink);
}

void *open_shared_segment(const char *name, uint64_t *bytes) {
  int fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
  return fd < 0 ? nullptr : map_whole(fd, bytes, true);
}

void remove_shared_segment(const char *name) { shm_unlink(name); }

// The C library keeps its segments as files of /dev/shm, where the usual rename works.
bool rename_shared_segment(const char *from, const char *to) {
  char from_path[1024], to_path[1024];
  snprintf(from_path, sizeof from_path, "/dev/shm%s", from);
  snprintf(to_path, sizeof to_path, "/dev/shm%s", to);
  return rename(from_path, to_path) == 0;
}

void *create_file_mapping(const char *path, uint64_t bytes) {
  if (!fits_address_space(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return map_new_object(fd, path, bytes, false, unlink);
}

void *open_file_mapping(const char *path, uint64_t *bytes) {
  int fd = open(path, O_RDWR | O_CLOEXEC);
  return fd < 0 ? nullptr : map_whole(fd, bytes, false);
}

void unmap_memory(void *base, uint64_t bytes) {
  if (base) munmap(base, (size_t)bytes);
}

bool find_hugetlbfs_mount(char *directory, size_t size) {
  FILE *mounts = fopen("/proc/mounts", "re");
  if (!mounts) return false;
  char line[1024];
  bool found = false;
  while (!found && fgets(line, sizeof line, mounts)) {
    char device[256], path[512], type[64];
    if (sscanf(line, "%255s %511s %63s", device, path, type) == 3 && strcmp(type, "hugetlbfs") == 0 &&
        access(path, W_OK) == 0) {
      snprintf(directory, size, "%s", path);
      found = true;
    }
  }
  fclose(mounts);
  return found;
}

uint64_t huge_page_bytes() {
  FILE *info = fopen("/proc/meminfo", "re");
  if (!info) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (fgets(line, sizeof line, info))
    if (sscanf(line, "Hugepagesize: %llu kB", &kilobytes) == 1) break;
  fclose(info);
  return (uint64_t)kilobytes * 1024;
}

void for_each_directory_entry(const char *directory, void (*visit)(const char *, const char *)) {
  DIR *dir = opendir(directory);
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    visit(directory, entry->d_name);
  }
  closedir(dir);
}

bool process_exists(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

int spawn_self_with_pipe(char *const argv[], int *command_fd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // dup2 onto fd 0 clears close-on-exec for the copy only.
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Descriptors this process inherited without close-on-exec (from whoever started it) stay
  // out of the child as well.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    errno = failed;
    return -1;
  }
  // A child that stops reading must never stall the main process: writes do not block.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  *command_fd = ends[1];
  return (int)pid;
}

bool child_has_ended(int pid) {
  int status;
  pid_t result = waitpid(pid, &status, WNOHANG);
  return result == pid || (result < 0 && errno == ECHILD);
}

void reap_child(int pid, uint32_t timeout_ms) {
  uint32_t start = tick_count();
  while (!child_has_ended(pid)) {
    if ((uint32_t)(tick_count() - start) >= timeout_ms) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    sleep_ms(2);
  }
}

void kill_child(int pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

namespace {
// Bytes written to a pipe and not yet read (-1 when the system cannot say).
int pipe_bytes_queued(int fd) {
  int queued = -1;
  return ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
}
}  // namespace

bool write_to_pipe(int fd, const char *data, size_t length) {
  // A full pipe is waited for while its reader takes from it, however slowly (a busy child at
  // low priority still gets every line); only a reader that takes nothing for a whole stall
  // time has stopped or hung.
  uint32_t progress_ticks = tick_count();
  int queued = pipe_bytes_queued(fd);
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= (size_t)written;
      progress_ticks = tick_count();
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      const int now_queued = pipe_bytes_queued(fd);
      if (now_queued < queued) progress_ticks = tick_count();
      queued = now_queued;
      if ((uint32_t)(tick_count() - progress_ticks) >= PIPE_STALL_MS) return false;
      pollfd request = {fd, POLLOUT, 0};
      poll(&request, 1, 10);
      continue;
    }
    return false;
  }
  return true;
}

void close_descriptor(int fd) {
  if (fd >= 0) close(fd);
}

void take_name_of(int pid, const char *program_path) {
  // The kernel keeps 15 characters of a name.
  char name[16] = "";
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  if (FILE *file = fopen(path, "re")) {
    if (!fgets(name, sizeof name, file)) name[0] = 0;
    fclose(file);
  }
  name[strcspn(name, "\n")] = 0;
  if (!name[0]) {
    const char *base = strrchr(program_path, '/');
    snprintf(name, sizeof name, "%s", base ? base + 1 : program_path);
  }
  if (name[0]) prctl(PR_SET_NAME, name, 0, 0, 0);
}

void follow_parent(int parent_pid) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have ended before the request was made.
  if ((int)getppid() != parent_pid) _exit(0);
}
