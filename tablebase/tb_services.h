// What the engine uses of the endgame tablebases.
#pragma once
#include <cstdint>

// Probes the global position with `side` (0 White, 1 Black) to move. 1 on a hit, with *score
// set from side's point of view (won above 7860, lost below -7860, 0 a draw) and tb_hits
// counted; 0 on a miss, *score untouched.
int tb_probe(int *score, int side);
// Closes the table files, scans the directories of nalimov_path (";" or "," between them),
// registers the tables found and sets tb_max_pieces. A broken table file is fatal.
int tb_reinit();
// Replaces the block cache by one of `megabytes` MiB; 1 when at least one block fits.
int tb_set_cache_size(unsigned megabytes);

extern uint64_t tb_hits;   // hits since the last go
extern int tb_max_pieces;  // largest piece count of a registered table, 0: probing is off
