// The command loop: one input line at a time, from main's loop or from inside a search.
#pragma once
#include <cstddef>

// Reads one line of standard input and carries it out. A line longer than COMMAND_CHARS - 1
// characters is cut (a position command after its last whole move, with an info string) or
// ignored, never split into commands. Ends the process at the end of input.
void handle_input_line();
// Carries out every line already waiting on standard input; returns when none is.
void poll_input();
// Carries out one line as if it had been read (the text may be changed in place).
void dispatch_command(char *line);

// The name of the "id name" reply, from the program's path.
void build_id_name(const char *program, char *name, size_t size);

// The current input line, without its line end.
extern char input_line[];
