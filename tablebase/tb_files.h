// Opening table files: regular files only, never inherited by child processes.
#pragma once

#include <cstdio>

// Opens a table file for reading, or null when it cannot be opened or is not a regular file (a
// directory or a pipe under a table's name is no table and must not block the engine).
FILE *tb_open_table_file(const char *path);
