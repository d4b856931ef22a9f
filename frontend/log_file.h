// Creating the numbered log files (the text log and the HTML log) in the working directory.
#pragma once
#include <cstddef>
#include <cstdio>

// Date part of log names: the month abbreviation and day of the local time, "%b_%d" in the
// C locale ("Dec_14").
void log_date_text(char *text, size_t size);

// Creates and opens for writing the first free name "<stem>.<date>.<n>.<extension>" (n = 1,
// 2, ...), or "<stem>.<date>.<n>.<id>.<extension>" when id is not 0 (a child's log carries its
// process id). A name counts as taken whenever anything exists under it, a dangling symbolic
// link included: the file is created exclusively, so an existing file is never truncated and
// no planted link is followed into another file. The name used is stored in `name` when it is
// given. Returns null when no file could be created (errno tells why).
FILE *create_numbered_log(const char *stem, const char *extension, int id, char *name, size_t name_size);
