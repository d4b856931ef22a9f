// The block cache: every table entry the probe reads comes through it. A table side's data is cut
// into 8192-byte blocks; the cache keeps a fixed number of them in one memory block sized by the
// NalimovCache setting, finds them through 32 hash chains per table side, replaces the least
// recently used block on a miss, opens table files when a block of them is first needed, and
// reads plain blocks directly or has compressed ones decoded.
#pragma once

#include <cstdint>

constexpr int TB_BLOCK_BYTES = 8192;
// A slot's buffer: the block and the slack the decoder may write past it.
constexpr int TB_SLOT_BUFFER_BYTES = 8228;
constexpr int TB_NO_VALUE = 0x7fff;
constexpr int TB_BUCKETS = 32;
// Extents of split tables hold 2^31 bytes: 2^18 blocks.
constexpr int TB_EXTENT_BLOCK_SHIFT = 18;

struct TbCacheNode {
  int32_t table_id;
  int32_t side;
  uint32_t block;  // block number within the table side, over all its extents
  TbCacheNode *lru_next;     // next older node; in the free list the next free node
  TbCacheNode *lru_prev;     // next newer node
  TbCacheNode *bucket_next;  // neighbours in the node's bucket chain
  TbCacheNode *bucket_prev;
  unsigned char *data;
};
static_assert(sizeof(TbCacheNode) == (sizeof(void *) == 8 ? 56 : 32), "slot counts follow the node size");

constexpr int TB_SLOT_BYTES = int(sizeof(TbCacheNode)) + TB_SLOT_BUFFER_BYTES;

extern unsigned char *tb_cache;
extern uint32_t tb_cache_bytes;
extern int tb_cache_slots;
extern TbCacheNode *tb_cache_nodes;
extern TbCacheNode *tb_lru_head;  // most recently used
extern TbCacheNode *tb_lru_tail;  // least recently used
extern TbCacheNode *tb_free_nodes;

// Replaces the cache memory by `megabytes` MiB (no slots for 0, for sizes above 2047 MiB and
// when the memory cannot be had). 1 when the memory holds at least one node record.
int tb_set_cache_size(unsigned megabytes);
// Closes the table files and empties the cache with its slots laid out anew.
int tb_cache_reset();
void tb_cache_build();
// Closes every open table file (nothing to do while there are no slots).
void tb_close_files();
// The byte at `offset` of block `block` of a table side as -128..127, or TB_NO_VALUE when the
// block cannot be had. The caller checks that slots exist and the side is registered, and passes
// side 0 for symmetric tables.
int tb_cache_read(int id, int side, uint32_t block, uint32_t offset);
