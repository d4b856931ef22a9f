// Discovery and registration of table files: the directories of the NalimovPath setting are
// searched for every table side and extent under the plain name and the four compressed name
// forms; what is found is checked, entered into the material tree and recorded in the
// descriptor for the probe and the block cache.
#pragma once

#include <cstdint>

extern uint32_t compressed_file_count;  // compressed files registered since start-up

// Discards every registration and registers what the directory list `nalimov_path` offers.
// 6, 5, 4 or 3: the largest piece count found; 0 when nothing was registered.
int tb_init();
bool tb_register_side(const char *dir, int id, int side);
bool tb_register_file(const char *dir, int id, int side, int extent);
// True when `count` entries fit the table side; otherwise says so in an info string (the
// "corrupted" line): the file is not used.
bool tb_check_size(int id, int side, uint64_t count, const char *path);
// Number of extents of a table side: 1, or for split tables floor(bytes / 2^31) + 1.
int tb_extent_count(int id, int side);
