// The output side of the table tools (tbgen, tbcompress): the directory they write into, made
// with the directories above it that are missing, and whole files written. Each failure is told on
// stderr with the system's reason, so that a user sees what to mend.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Writes `size` bytes as the whole file `path`; false, after telling why, when that fails.
inline bool write_whole_file(const char *tool, const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(data, 1, size, f) == size;
  int error = errno;
  // A full disk often shows only when the buffered rest is written at the close.
  if (f && fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), strerror(error));
  return ok;
}
