// The process pool: the hash memory and, later, the child processes that share it.
#pragma once

// Stores the hash size (MB) in hash_mb and sets up the hash memory; in the main process a
// later call is a restart. False when the hash memory cannot be had.
bool setup_processes(int megabytes);
// Releases what setup_processes holds (at quit).
void release_processes();
