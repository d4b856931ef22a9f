// The text log: opening it with its system report, closing it, and the board diagram after
// each position command. The line writers themselves are in output.h.
#pragma once

// Opens a new numbered text log in the working directory ("uci.<Mon_DD>.<n>.txt", a child's
// "uci_child.<Mon_DD>.<n>.<pid>.txt") and writes the system report into it. A log that is
// already open is closed first. A log that cannot be created leaves the log closed and says so
// in an info string.
void open_text_log();
void close_text_log();

// The system report: date, command line, processor, memory, system, priority and every
// setting that differs from its start value, as notes of the open text log.
void write_system_report();

// The process's priority as the report names it: its nice value.
const char *priority_class_name();

// A text diagram of the game position: the move number and last move (or the FEN alone when
// no move was made), then the board from rank 8 down, into the text log (nothing when it is
// closed).
void log_board_diagram(int moves, const char *last_move);
