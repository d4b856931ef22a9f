#include "frontend/log_file.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Numbers tried before giving up; a directory holding this many logs of one day is not a
// place to keep writing in.
constexpr int MAX_LOG_NUMBER = 100000;
constexpr size_t LOG_NAME_CHARS = 512;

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
