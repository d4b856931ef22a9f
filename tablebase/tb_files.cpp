#include "tablebase/tb_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *tb_open_table_file(const char *path) {
  // Non-blocking, so that opening a FIFO under a table's name returns at once.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}
