// The output side of the table tools (tbgen, tbcompress): the directory they write into, made
// with the directories above it that are missing, and whole files written. Each failure is told on
// stderr with the system's reason, so that a user sees what to mend.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Makes `dir` and every missing directory above it. False, after telling why, when a part cannot
// be made or `dir` is no directory this process can write into: a tool checks this before it
// computes anything, so that a wrong path costs no minutes of work.
inline bool make_output_directory(const char *tool, const std::string &dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "%s: cannot make the directory %s: %s\n", tool, part.c_str(), strerror(errno));
      return false;
    }
    if (end == std::string::npos) break;
  }
  struct stat facts;
  int error = 0;
  if (stat(dir.c_str(), &facts) != 0) error = errno;
  else if (!S_ISDIR(facts.st_mode)) error = ENOTDIR;
  else if (access(dir.c_str(), W_OK | X_OK) != 0) error = errno;
  if (error) fprintf(stderr, "%s: cannot write into %s: %s\n", tool, dir.c_str(), strerror(error));
  return error == 0;
}

// Writes all of `data` to the descriptor and has it on the disk; false with errno set otherwise.
inline bool write_and_sync(int fd, const void *data, size_t size) {
  const char *rest = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t written = write(fd, rest, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    rest += written;
    size -= (size_t)written;
  }
  return fsync(fd) == 0;
}

// Writes `size` bytes as the whole file `path`; false, after telling why, when that fails. The
// bytes go to a temporary file beside it that takes the name only when whole, so that a failure
// (a full disk, an interruption) never leaves a cut or empty file under a table's name, nor
// spoils one that was there before; the temporary is removed on a failure.
inline bool write_whole_file(const char *tool, const std::string &path, const void *data, size_t size) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name that no table file can have.
  std::string temporary = dir + "." + base + ".XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  bool ok = fd >= 0;
  if (ok) {
    // The file gets the mode a plain creation would give it, not mkstemp's private one.
    const mode_t mask = umask(0);
    umask(mask);
    ok = fchmod(fd, 0666 & ~mask) == 0 && write_and_sync(fd, data, size);
  }
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    if (fd >= 0) unlink(temporary.c_str());
    fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), strerror(error));
  }
  return ok;
}
