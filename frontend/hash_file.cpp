#include "frontend/hash_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/globals.h"
#include "frontend/output.h"
#include "frontend/process_pool.h"
#include "search/hash_table.h"

namespace {
constexpr uint64_t MEGABYTE = 1u << 20;
// The largest piece of one read or write call.
constexpr size_t IO_PIECE = 1u << 30;
constexpr int PATH_CHARS = PATH_MAX + 16;

// An empty path, or one beginning with "*" (a GUI's pattern such as "*.zvh"), sets no file.
bool hash_file_set() { return hash_file[0] != 0 && hash_file[0] != '*'; }

int hash_memory_mb() { return (int)(hash_entries * 8 / MEGABYTE); }

bool write_all(int fd, const char *data, uint64_t bytes) {
  while (bytes > 0) {
    size_t piece = bytes < IO_PIECE ? (size_t)bytes : IO_PIECE;
    ssize_t written = write(fd, data, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    bytes -= (uint64_t)written;
  }
  return true;
}

// Reads until `bytes` are in or the file ends; the number read.
uint64_t read_all(int fd, char *data, uint64_t bytes) {
  uint64_t done = 0;
  while (done < bytes) {
    uint64_t left = bytes - done;
    ssize_t got = read(fd, data + done, left < IO_PIECE ? (size_t)left : IO_PIECE);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A file that ends early has no error of its own to report.
      if (got == 0) errno = ENODATA;
      break;
    }
    done += (uint64_t)got;
  }
  return done;
}

// Where the new file goes: the path itself, or the file a symbolic link names, so that
// replacing it keeps the link. False (errno set) when the path names something other than
// a regular file, which a save must never overwrite.
bool save_target(char *target, size_t size, mode_t *mode) {
  struct stat info;
  if (stat(hash_file, &info) != 0) {
    if (errno != ENOENT) return false;
    mode_t mask = umask(0);
    umask(mask);
    *mode = 0666 & ~mask;
    snprintf(target, size, "%s", hash_file);
    return true;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  *mode = info.st_mode & 07777;
  char resolved[PATH_MAX];
  if (!realpath(hash_file, resolved)) return false;
  snprintf(target, size, "%s", resolved);
  return true;
}

// The new file's name beside the target. It is short: the target's own name may already be as
// long as a name can be.
void temporary_name(char *name, size_t size, const char *target) {
  const char *slash = strrchr(target, '/');
  if (slash)
    snprintf(name, size, "%.*s/zelvo-save.XXXXXX", (int)(slash - target), target);
  else
    snprintf(name, size, "zelvo-save.XXXXXX");
}

void report_save_open_failure(int error) {
  send_info_string("Save hash invoked but failed - %s (%d mb) could not be opened for writing, error: %s (%d).",
                   hash_file, hash_memory_mb(), strerror(error), error);
}

void report_save_write_failure(int error) {
  send_info_string("Save hash invoked but failed - %s (%d mb) could not be written to, error: %s (%d).",
                   hash_file, hash_memory_mb(), strerror(error), error);
}

void report_load_read_failure(int megabytes, int error) {
  send_info_string("Load hash invoked but failed - %s (%d mb) could not be read from, error: %s (%d).", hash_file,
                   megabytes, strerror(error), error);
}

void report_allocation_failure(int megabytes) {
  send_info_string("Load hash invoked but failed - could not allocate %d mb of hash.", megabytes);
}

// A saved image is a power of two of whole megabytes, like every hash memory this engine makes.
bool image_size_usable(uint64_t bytes) {
  uint64_t megabytes = bytes / MEGABYTE;
  return bytes % MEGABYTE == 0 && megabytes != 0 && (megabytes & (megabytes - 1)) == 0;
}

// Whether the memory the image needs can be had: no more than the engine's largest hash, and
// exactly the shared memory's size while another engine's memory is used.
bool image_size_allocatable(uint64_t bytes) {
  if (bytes / MEGABYTE > (uint64_t)HASH_MB_MAX || bytes > SIZE_MAX) return false;
  return overridden_parent_id == 0 || bytes == hash_entries * 8;
}

// Opens the file for reading and checks it is a regular file; -1 with errno set otherwise.
int open_image(struct stat *info) {
  // Not blocking on a FIFO: it is refused below anyway.
  int fd = open(hash_file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  int error = 0;
  if (fstat(fd, info) != 0)
    error = errno;
  else if (S_ISDIR(info->st_mode))
    error = EISDIR;
  else if (!S_ISREG(info->st_mode))
    error = EINVAL;
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}


// The image is read into a new memory beside the one in use, and the pool is restarted on it
// only once it holds the whole image: a load that fails on the way leaves the engine with the
// hash memory it had.
bool load_into_new_memory(int fd, uint64_t bytes, int megabytes) {
  char *memory = (char *)prepare_hash_memory(megabytes);
  if (!memory) {
    report_allocation_failure(megabytes);
    return false;
  }
  if (read_all(fd, memory, bytes) < bytes) {
    int error = errno;
    discard_prepared_hash_memory();
    report_load_read_failure(megabytes, error);
    return false;
  }
  if (!setup_processes_on_prepared_memory()) {
    // Only the renaming of the new memory can fail here, and the old one is gone by then.
    report_allocation_failure(megabytes);
    send_info_string("The hash memory was cleared; its size is %d mb.", hash_mb);
    return false;
  }
  return true;
}

// Another engine's memory stays where it is: the image is read aside first and copied in whole
// once the pool is restarted, so that a failed read changes nothing.
bool load_into_shared_memory(int fd, uint64_t bytes, int megabytes) {
  uint64_t *image = (uint64_t *)malloc((size_t)bytes);
  if (!image) {
    report_allocation_failure(megabytes);
    return false;
  }
  bool loaded = false;
  if (read_all(fd, (char *)image, bytes) < bytes) {
    report_load_read_failure(megabytes, errno);
  } else if (!setup_processes(megabytes) || hash_entries * 8 != bytes) {
    // The other engine's memory changed its size or went away meanwhile: nothing is copied.
    report_allocation_failure(megabytes);
  } else {
    for (uint64_t word = 0; word < hash_entries; word++) hash_word_store(word, image[word]);
    loaded = true;
  }
  free(image);
  return loaded;
}
}  // namespace

// The image goes into a new file beside the target, which replaces the target only once
// every byte is written: a failed save leaves no file that looks complete, and an earlier
// save under the same name survives it.
void save_hash_file() {
  if (!hash_file_set()) {
    send_info_string("Save hash invoked but failed - file not set.");
    return;
  }
  char target[PATH_CHARS];
  mode_t mode;
  if (!save_target(target, sizeof target, &mode)) {
    report_save_open_failure(errno);
    return;
  }
  char temporary[PATH_CHARS + 32];
  temporary_name(temporary, sizeof temporary, target);
  int fd = mkostemp(temporary, O_CLOEXEC);
  if (fd < 0) {
    report_save_open_failure(errno);
    return;
  }
  bool written = write_all(fd, (const char *)hash_table, hash_entries * 8) && fchmod(fd, mode) == 0;
  int error = errno;
  if (close(fd) != 0 && written) written = false, error = errno;
  if (written && rename(temporary, target) != 0) written = false, error = errno;
  if (!written) {
    unlink(temporary);
    report_save_write_failure(error);
    return;
  }
  send_info_string("Save hash invoked and succeeded - %d mb saved to %s.", hash_memory_mb(), hash_file);
}

void load_hash_file() {
  if (!hash_file_set()) {
    send_info_string("Load hash invoked but failed - file not set.");
    return;
  }
  struct stat info;
  if (stat(hash_file, &info) != 0) {
    int error = errno;
    send_info_string("Load hash invoked but failed - %s could not be queried, error: %s (%d).", hash_file,
                     strerror(error), error);
    return;
  }
  int fd = open_image(&info);
  if (fd < 0) {
    int error = errno;
    send_info_string("Load hash invoked but failed - %s (%d mb) could not be opened for reading, error: %s (%d).",
                     hash_file, (int)((uint64_t)info.st_size / MEGABYTE), strerror(error), error);
    return;
  }
  uint64_t bytes = (uint64_t)info.st_size;
  int megabytes = (int)(bytes / MEGABYTE > INT_MAX ? INT_MAX : bytes / MEGABYTE);
  // Refusals come before the pool is touched, so the engine stays as it was.
  if (!image_size_usable(bytes)) {
    report_load_read_failure(megabytes, EINVAL);
    close(fd);
    return;
  }
  if (!image_size_allocatable(bytes)) {
    report_allocation_failure(megabytes);
    close(fd);
    return;
  }
  bool loaded = overridden_parent_id ? load_into_shared_memory(fd, bytes, megabytes)
                                     : load_into_new_memory(fd, bytes, megabytes);
  close(fd);
  if (!loaded) return;
  send_info_string("Load hash invoked and succeeded - %d mb loaded from %s.", megabytes, hash_file);
}
