#include "frontend/log_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "frontend/output.h"

namespace {
// Numbers tried before giving up; a directory holding this many logs of one day is not a
// place to keep writing in.
constexpr int MAX_LOG_NUMBER = 100000;

void format_log_name(char *name, size_t size, const char *stem, const char *date, int number, int id,
                     const char *extension) {
  if (id != 0)
    snprintf(name, size, "%s.%s.%d.%d.%s", stem, date, number, id, extension);
  else
    snprintf(name, size, "%s.%s.%d.%s", stem, date, number, extension);
}
}  // namespace

void log_date_text(char *text, size_t size) {
  time_t now = time(nullptr);
  struct tm local;
  if (size == 0) return;
  text[0] = 0;
  if (localtime_r(&now, &local)) strftime(text, size, "%b_%d", &local);
}

FILE *create_numbered_log(const char *stem, const char *extension, int id, char *name, size_t name_size) {
  char date[32];
  log_date_text(date, sizeof date);
  char candidate[LOG_NAME_CHARS];
  for (int number = 1; number <= MAX_LOG_NUMBER; number++) {
    format_log_name(candidate, sizeof candidate, stem, date, number, id, extension);
    // O_EXCL never follows a symbolic link, dangling or not: the link's name counts as taken.
    int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE *file = fdopen(fd, "w");
    if (!file) {
      int saved = errno;
      close(fd);
      unlink(candidate);
      errno = saved;
      return nullptr;
    }
    if (name && name_size > 0) snprintf(name, name_size, "%s", candidate);
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

namespace {
void tell_log_failure(const LogName &name, int error) {
  send_info_string("%s %s could not be written, error: %s (%d); the log is closed", name.kind, name.file,
                   strerror(error), error);
}

// A stream keeps only the fact that a write failed, not why: an earlier write whose failure was
// not caught at once gives the generic reason.
int stream_error(FILE *file) { return ferror(file) ? EIO : 0; }
}  // namespace

void drop_failed_log(FILE **log, const LogName &name, int error) {
  FILE *file = *log;
  *log = nullptr;
  // What is still buffered cannot be written either; the close can only fail the same way.
  if (file) fclose(file);
  tell_log_failure(name, error);
}

void flush_log(FILE **log, const LogName &name) {
  if (!*log) return;
  const int error = fflush(*log) != 0 ? errno : stream_error(*log);
  if (error) drop_failed_log(log, name, error);
}

void close_log(FILE **log, const LogName &name) {
  FILE *file = *log;
  if (!file) return;
  *log = nullptr;
  const int earlier = stream_error(file);
  const int error = fclose(file) != 0 ? errno : earlier;
  if (error) tell_log_failure(name, error);
}
