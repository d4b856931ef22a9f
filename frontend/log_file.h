// Creating the numbered log files (the text log and the HTML log) in the working directory,
// and what becomes of a log whose file cannot take its lines.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr size_t LOG_NAME_CHARS = 256;

// How the messages about a log name it: its kind ("Log file") and the name of its file.
struct LogName {
  const char *kind;
  char file[LOG_NAME_CHARS];
};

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

// A log whose write, flush or close failed is closed and the user told once, in an info string
// with the file's name and the system's reason; the engine plays on without it. Closing, not
// retrying, since a full or failing file system rarely recovers by itself and a log with holes
// in it would mislead: the user starts a new log when there is room again. `*log` is emptied
// before anything is said, so that the message (which the text log also takes) never goes
// into the file that failed.
void drop_failed_log(FILE **log, const LogName &name, int error);
// Sends what is buffered to the file; drops the log as above when this or an earlier write
// failed. Stdio only writes when its buffer fills or is flushed, so a write that merely
// buffered has not been tried yet: this is where most failures appear.
void flush_log(FILE **log, const LogName &name);
// Closes the log (nothing when it is closed); a failure to write its last lines is told as above.
void close_log(FILE **log, const LogName &name);
