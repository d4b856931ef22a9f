// The block cache: LRU list, free list and bucket chains in one memory block, lazy file opening,
// plain reads and compressed-block decoding.
#include "tablebase/tb_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tablebase/tb_decode.h"
#include "tablebase/tb_files.h"
#include "tablebase/tb_registry.h"

unsigned char *tb_cache = nullptr;
uint32_t tb_cache_bytes = 1048576;
int tb_cache_slots = 0;
TbCacheNode *tb_cache_nodes = nullptr;
TbCacheNode *tb_lru_head = nullptr;
TbCacheNode *tb_lru_tail = nullptr;
TbCacheNode *tb_free_nodes = nullptr;

// Sizes up to this many MiB are taken; anything above (also a negative setting read as unsigned)
// leaves the cache without slots rather than wrapping the 32-bit byte count.
constexpr unsigned TB_CACHE_MAX_MB = 2047;

int tb_set_cache_size(unsigned megabytes) {
  uint32_t bytes = megabytes <= TB_CACHE_MAX_MB ? megabytes << 20 : 0;
  free(tb_cache);
  tb_cache = bytes ? static_cast<unsigned char *>(malloc(bytes)) : nullptr;
  if (!tb_cache) bytes = 0;
  tb_cache_bytes = bytes;
  return tb_cache_reset();
}

void tb_close_files() {
  if (tb_cache_slots == 0) return;
  for (int id = 1; id <= TB_LAST_ID; id++) {
    for (int side = 0; side < TB_SIDES; side++) {
      for (int extent = 0; extent < TB_MAX_EXTENTS; extent++) {
        FILE *&file = tb_descriptors[id].file[side][extent];
        if (file) fclose(file);
        file = nullptr;
      }
    }
  }
}

int tb_cache_reset() {
  tb_close_files();
  tb_cache_slots = 0;
  tb_free_nodes = nullptr;
  if (tb_cache_bytes < sizeof(TbCacheNode)) return 0;
  tb_cache_nodes = reinterpret_cast<TbCacheNode *>(tb_cache);
  tb_cache_slots = int(tb_cache_bytes / TB_SLOT_BYTES);
  tb_cache_build();
  return 1;
}

void tb_cache_build() {
  if (tb_cache_slots == 0) return;
  tb_close_files();
  unsigned char *buffers = tb_cache + size_t(tb_cache_slots) * sizeof(TbCacheNode);
  for (int i = 0; i < tb_cache_slots; i++) {
    TbCacheNode &node = tb_cache_nodes[i];
    node.data = buffers + size_t(i) * TB_SLOT_BUFFER_BYTES;
    node.lru_prev = node.bucket_next = node.bucket_prev = nullptr;
    node.lru_next = i + 1 < tb_cache_slots ? &tb_cache_nodes[i + 1] : nullptr;
  }
  for (int id = 1; id <= TB_LAST_ID; id++) {
    for (int side = 0; side < TB_SIDES; side++) {
      TbCacheNode **buckets = tb_descriptors[id].buckets[side];
      if (buckets) memset(buckets, 0, TB_BUCKETS * sizeof(TbCacheNode *));
    }
  }
  tb_lru_head = tb_lru_tail = nullptr;
  tb_free_nodes = &tb_cache_nodes[0];
}

// ---- list moves ----

static void lru_unlink(TbCacheNode *node) {
  if (node->lru_prev) node->lru_prev->lru_next = node->lru_next;
  else tb_lru_head = node->lru_next;
  if (node->lru_next) node->lru_next->lru_prev = node->lru_prev;
  else tb_lru_tail = node->lru_prev;
  node->lru_next = node->lru_prev = nullptr;
}

static void lru_push_front(TbCacheNode *node) {
  node->lru_prev = nullptr;
  node->lru_next = tb_lru_head;
  if (tb_lru_head) tb_lru_head->lru_prev = node;
  else tb_lru_tail = node;
  tb_lru_head = node;
}

static TbCacheNode **bucket_of(int id, int side, uint32_t block) {
  return &tb_descriptors[id].buckets[side][block & (TB_BUCKETS - 1)];
}

static void bucket_unlink(TbCacheNode **head, TbCacheNode *node) {
  if (node->bucket_prev) node->bucket_prev->bucket_next = node->bucket_next;
  else *head = node->bucket_next;
  if (node->bucket_next) node->bucket_next->bucket_prev = node->bucket_prev;
  node->bucket_next = node->bucket_prev = nullptr;
}

static void bucket_push_front(TbCacheNode **head, TbCacheNode *node) {
  node->bucket_prev = nullptr;
  node->bucket_next = *head;
  if (*head) (*head)->bucket_prev = node;
  *head = node;
}

// A node for a new block: a free one, else the least recently used, taken out of its chain.
static TbCacheNode *take_node() {
  if (tb_free_nodes) {
    TbCacheNode *node = tb_free_nodes;
    tb_free_nodes = node->lru_next;
    node->lru_next = nullptr;
    return node;
  }
  TbCacheNode *node = tb_lru_tail;
  lru_unlink(node);
  bucket_unlink(bucket_of(node->table_id, node->side, node->block), node);
  return node;
}

// ---- filling a slot ----

// Marks the bytes of a slot from `valid` on as holding no value (a stored 127, or 0x7fff for
// 16-bit entries, low byte first), so that a short last block never answers with stale bytes.
static void fill_no_value(unsigned char *data, uint32_t valid, bool wide) {
  if (wide) valid &= ~1u;  // half an entry is no entry
  for (uint32_t i = valid; i < uint32_t(TB_BLOCK_BYTES); i++) data[i] = (wide && !(i & 1)) ? 0xff : 0x7f;
}

static FILE *open_extent(TbDescriptor &d, int side, int extent) {
  FILE *&file = d.file[side][extent];
  if (file) return file;
  const char *path = d.file_name[side][extent];
  if (!path) return nullptr;
  file = tb_open_table_file(path);
  if (!file) {
    // Out of descriptors, perhaps: close every table file and try once more.
    tb_close_files();
    file = tb_open_table_file(path);
  }
  return file;
}

static bool read_plain_block(FILE *file, uint32_t local_block, unsigned char *data, bool wide) {
  const uint64_t offset = uint64_t(local_block) * TB_BLOCK_BYTES;
  if (fseeko(file, off_t(offset), SEEK_SET) != 0) return false;
  const size_t got = fread(data, 1, TB_BLOCK_BYTES, file);
  if (got == size_t(TB_BLOCK_BYTES)) return true;
  if (got == 0 || ferror(file)) return false;
  fill_no_value(data, uint32_t(got), wide);
  return true;
}

static bool read_compressed_block(FILE *file, const EmdInfo *info, uint32_t local_block, unsigned char *data,
                                  bool wide) {
  if (!tb_decoder || local_block >= info->block_count) return false;
  if (emd_decoder_init(tb_decoder, data) != 0) return false;
  if (emd_read_block(tb_decoder, info, file, int(local_block)) != 0) return false;
  if (emd_decode_block(tb_decoder, info, int(tb_decoder->expected)) != 0) return false;
  if (tb_decoder->expected < uint32_t(TB_BLOCK_BYTES)) fill_no_value(data, tb_decoder->expected, wide);
  return true;
}

static bool fill_node(TbCacheNode *node) {
  TbDescriptor &d = tb_descriptors[node->table_id];
  const bool split = d.flags & TB_SPLIT;
  const uint32_t extent = split ? node->block >> TB_EXTENT_BLOCK_SHIFT : 0;
  const uint32_t local_block = split ? node->block - (extent << TB_EXTENT_BLOCK_SHIFT) : node->block;
  if (extent >= uint32_t(TB_MAX_EXTENTS)) return false;
  FILE *file = open_extent(d, node->side, int(extent));
  bool filled = false;
  if (file) {
    const bool wide = d.flags & TB_WIDE;
    const EmdInfo *info = d.decode_info[node->side][extent];
    filled = info ? read_compressed_block(file, info, local_block, node->data, wide)
                  : read_plain_block(file, local_block, node->data, wide);
  }
  if (!filled) {
    // The extent is forgotten until the next registration; an open file stays in use until the
    // files are closed.
    char *&name = d.file_name[node->side][extent];
    free(name);
    name = nullptr;
  }
  return filled;
}

int tb_cache_read(int id, int side, uint32_t block, uint32_t offset) {
  TbCacheNode **head = bucket_of(id, side, block);
  for (TbCacheNode *node = *head; node; node = node->bucket_next) {
    if (node->block != block) continue;
    if (node != tb_lru_head) {
      lru_unlink(node);
      lru_push_front(node);
    }
    if (node != *head) {
      bucket_unlink(head, node);
      bucket_push_front(head, node);
    }
    return int(static_cast<signed char>(node->data[offset]));
  }
  TbCacheNode *node = take_node();
  node->table_id = id;
  node->side = side;
  node->block = block;
  if (!fill_node(node)) {
    node->lru_next = tb_free_nodes;
    tb_free_nodes = node;
    return TB_NO_VALUE;
  }
  lru_push_front(node);
  bucket_push_front(head, node);
  return int(static_cast<signed char>(node->data[offset]));
}
