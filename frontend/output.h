// The writers everything the engine says goes through: lines to the GUI on standard output,
// notes for the text log, and command lines for the child processes.
#pragma once
#include <cstdint>
#include <cstdio>

#include "frontend/log_file.h"

#define ZELVO_PRINTF(f, a) __attribute__((format(printf, f, a)))

// The open text log, or null: with no log nothing is logged.
extern FILE *text_log;
extern LogName text_log_name;
// Tick count when the text log was opened; the log's seconds count from here.
extern uint32_t log_open_ticks;
// Seconds stamp of the previous log line (starts at 0, never reset).
extern uint32_t last_log_second;

// Longest texts the writers keep, without their terminator; longer texts are cut.
constexpr int GUI_LINE_CHARS = 2055;
constexpr int NOTE_CHARS = 8199;
constexpr int LOG_LINE_CHARS = 8191;

// Replies echo text that came in (paths, a FEN): the writers show each control character in
// it as "?", so that nothing from the input can end a line early or forge one, on standard
// output or in the log.
void replace_control_characters(char *text);

// One line into the text log, stamped with the seconds since the log was opened when the
// second changed since the previous line.
void log_line(const char *format, ...) ZELVO_PRINTF(1, 2);
// A note: text log only, indented by five blanks.
void log_note(const char *format, ...) ZELVO_PRINTF(1, 2);
// A line to the GUI (not in goe mode, with a slave count or in a child); logged "<<-- ".
void send_line(const char *format, ...) ZELVO_PRINTF(1, 2);
// "info string <text>" to the GUI with the gate of send_line; logged as an indented note.
void send_info_string(const char *format, ...) ZELVO_PRINTF(1, 2);
// A line that reaches the controlling program even in goe or slave mode (never from a child);
// logged as the note "!!!! <text>".
void send_line_always(const char *format, ...) ZELVO_PRINTF(1, 2);
// One command line to every child process; nothing with one process or in a child.
void send_to_children(const char *format, ...) ZELVO_PRINTF(1, 2);
