// Start-up of every engine process, the new-game reset and the one way out.
#pragma once

// Tablebase settings of the main process at start-up (a child starts with no directories and
// a 1 MB cache).
inline constexpr char DEFAULT_NALIMOV_PATH[] =
    "/usr/local/share/zelvo/tb/TB4;/usr/local/share/zelvo/tb/TB5;/usr/local/share/zelvo/tb/TB6";
constexpr int MAIN_NALIMOV_CACHE_MB = 8;

// Runs the engine: start-up, then commands until "quit" or the end of input.
[[noreturn]] void engine_main(int argc, char **argv);

// Reads the start-up file: a first word beginning "randomize" or "RANDOMIZE" switches the
// randomizer on; a number from the word's eleventh character on is its threshold.
// A missing file, or one that is not a plain file (a FIFO, a directory, a device), changes
// nothing.
void read_start_file(const char *path);

// Sets the process facts from the command line. The own argument is argv[0]; exactly seven
// numbers after it make a child, otherwise up to three optional numbers are read: the id of
// another engine whose hash memory is shared, a processor cap and the hash size in MB.
void read_command_line(int argc, char **argv);

// Hash size in MB as used: at most HASH_MB_MAX, the largest power of two not above the
// request, 1 for requests below 2.
int round_hash_size(int megabytes);

// Resets everything learned or cached by searches; the position and the options stay.
void new_game();

// Ends the process after "quit" (exit status 0).
[[noreturn]] void quit_engine();
// The same way out after a fatal error whose "*** " line has been printed (exit status 1).
[[noreturn]] void quit_engine_fatal();
