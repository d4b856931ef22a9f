// The output side of the table tools (tbgen, tbcompress): the directory they write into, made
// with the directories above it that are missing, whole files written, and their standard output.
// Each failure is told on stderr with the system's reason, so that a user sees what to mend.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The temporary file being written, for the termination handler: empty when there is none. It is
// written only while the termination signals are held, so the handler never reads half a path.
inline char temporary_being_written[PATH_MAX];

inline void hold_termination_signals(bool hold) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

// Removes the temporary being written, then ends the tool by the signal itself, so that the
// shell sees what ended it.
inline void remove_temporary_and_end(int sig) {
  if (temporary_being_written[0]) unlink(temporary_being_written);
  signal(sig, SIG_DFL);
  raise(sig);
}

// A tool ended by SIGINT (Ctrl-C), SIGTERM or SIGHUP leaves no temporary behind. A signal that
// was ignored when the tool started (a command started in the background) stays ignored.
inline void remove_temporary_on_termination() {
  struct sigaction action = {};
  action.sa_handler = remove_temporary_and_end;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before;
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
}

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

// Makes the temporary file for `path` and enters it for the termination handler, with the
// signals held between the two; its descriptor, or -1 with errno set.
inline int make_temporary(std::string &temporary) {
  if (temporary.size() >= sizeof temporary_being_written) {
    errno = ENAMETOOLONG;
    return -1;
  }
  hold_termination_signals(true);
  const int fd = mkstemp(&temporary[0]);
  const int error = errno;
  if (fd >= 0) snprintf(temporary_being_written, sizeof temporary_being_written, "%s", temporary.c_str());
  hold_termination_signals(false);
  errno = error;
  return fd;
}

// Writes `size` bytes as the whole file `path`; false, after telling why, when that fails. The
// bytes go to a temporary file beside it that takes the name only when whole, so that a failure
// (a full disk, an interruption) never leaves a cut or empty file under a table's name, nor
// spoils one that was there before; the temporary is removed on a failure, and by the
// termination handler when a signal ends the tool while it is written.
inline bool write_whole_file(const char *tool, const std::string &path, const void *data, size_t size) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name that no table file can have.
  std::string temporary = dir + "." + base + ".XXXXXX";
  const int fd = make_temporary(temporary);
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
  // The name changes hands (or the temporary goes) with the signals held: the handler then
  // finds either the temporary and its entry, or neither.
  hold_termination_signals(true);
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok && fd >= 0) unlink(temporary.c_str());
  temporary_being_written[0] = 0;
  hold_termination_signals(false);
  if (!ok) fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), strerror(error));
  return ok;
}

// The reason the first write of the standard output failed, or 0.
inline int standard_output_error = 0;

// Sends what the tool printed on; a failure's reason is kept for standard_output_written.
inline void flush_standard_output() {
  if (fflush(stdout) != 0 && standard_output_error == 0) standard_output_error = errno;
}

// Has what the tool printed reached its standard output? False, after telling why, when a write
// failed (a full disk behind a redirection), so that the tool does not end as if all went well.
inline bool standard_output_written(const char *tool) {
  flush_standard_output();
  if (ferror(stdout) && standard_output_error == 0) standard_output_error = EIO;
  if (standard_output_error == 0) return true;
  fprintf(stderr, "%s: cannot write the standard output: %s\n", tool, strerror(standard_output_error));
  return false;
}
