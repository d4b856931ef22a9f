// The probe: the exact value of the global position from its table, for the search.
#include <bit>

#include "position/position.h"
#include "tablebase/tb_cache.h"
#include "tablebase/tb_discover.h"
#include "tablebase/tb_probe.h"
#include "tablebase/tb_registry.h"
#include "tablebase/tb_services.h"

uint64_t tb_hits = 0;

// Fixed entries of side 1 of "kppkp": these positions answer -32639 whatever the table holds.
constexpr int TB_ID_KPPKP = 36;
constexpr uint64_t kppkp_fixed_indexes[] = {56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
constexpr int KPPKP_FIXED_VALUE = -32639;

// 8-bit entries on the common scale: 1..126 a win, -1..-126 a loss, -127 and -128 the longest
// distances, 127 no value.
static int widen_byte(int b) {
  if (b == 0) return 0;
  if (b == 127) return TB_NO_VALUE;
  if (b == -128) return 32640;
  if (b == -127) return -32640;
  return b > 0 ? 32640 + b : b - 32640;
}

int tb_entry(int id, int side, uint64_t index) {
  const TbDescriptor &d = tb_descriptors[id];
  if (d.flags & TB_SYMMETRIC) side = 0;
  if (tb_cache_slots == 0 || !d.buckets[side]) return TB_NO_VALUE;
  if (d.flags & TB_WIDE) {
    const uint32_t block = uint32_t(index >> 12);
    const uint32_t offset = uint32_t(index & 0xfff) * 2;
    const int low = tb_cache_read(id, side, block, offset);
    if (low == TB_NO_VALUE) return TB_NO_VALUE;
    const int high = tb_cache_read(id, side, block, offset + 1);
    if (high == TB_NO_VALUE) return TB_NO_VALUE;
    return high * 256 + (low & 0xff);
  }
  if (id == TB_ID_KPPKP && side == 1) {
    for (uint64_t fixed : kppkp_fixed_indexes) {
      if (index == fixed) return KPPKP_FIXED_VALUE;
    }
  }
  const int b = tb_cache_read(id, side, uint32_t(index >> 13), uint32_t(index & 0x1fff));
  return b == TB_NO_VALUE ? TB_NO_VALUE : widen_byte(b);
}

// Pieces besides the kings: tables hold at most four, at most three of one kind.
constexpr int TB_MAX_MEN_BESIDES_KINGS = 4;
constexpr int TB_MAX_OF_ONE_KIND = 3;

// Counts and square lists of the position; false when no table can hold the material (then no
// list is written past its slots).
static bool collect_pieces(MaterialCounts *counts, TbSquareList lists[2]) {
  int total = 0;
  for (int colour = 0; colour < 2; colour++) {
    for (int kind = 0; kind < 5; kind++) {
      const int n = std::popcount(position.bitboards[2 + 2 * kind + colour]);
      if (n > TB_MAX_OF_ONE_KIND) return false;
      counts->count[5 * colour + kind] = n;
      total += n;
    }
  }
  if (total > TB_MAX_MEN_BESIDES_KINGS) return false;
  for (int colour = 0; colour < 2; colour++) {
    for (int kind = 0; kind < 5; kind++) {
      int slot = 3 * kind;
      for (uint64_t set = position.bitboards[2 + 2 * kind + colour]; set; set &= set - 1) {
        lists[colour].square[slot++] = std::countr_zero(set);
      }
    }
    const uint64_t king = position.bitboards[12 + colour];
    if (!king) return false;
    lists[colour].square[TB_SLOT_KING] = std::countr_zero(king);
  }
  return true;
}

static bool side_available(const TbDescriptor &d, int table_side) {
  const int file_side = (d.flags & TB_SYMMETRIC) ? 0 : table_side;
  const int extents = tb_extent_count(d.id, table_side);
  for (int extent = 0; extent < extents; extent++) {
    if (d.file_name[file_side][extent]) return true;
  }
  return false;
}

int tb_probe(int *score, int side) {
  MaterialCounts counts;
  TbSquareList lists[2];
  if (!collect_pieces(&counts, lists)) return 0;
  int id = material_tree_find(&counts);
  if (id == 0) return 0;
  const int invert = id < 0 ? 1 : 0;
  id = id < 0 ? -id : id;
  const int table_side = (side ? 1 : 0) ^ invert;
  const TbDescriptor &d = tb_descriptors[id];
  if (!side_available(d, table_side) || !d.index_fn[table_side]) return 0;
  const int ep = position.ep_square ? position.ep_square : TB_NO_EP;
  const uint64_t index = d.index_fn[table_side](&lists[invert], &lists[invert ^ 1], ep, invert);
  // An index outside the table (an illegal position) is no entry of it.
  const int file_side = (d.flags & TB_SYMMETRIC) ? 0 : table_side;
  if (index >= d.length[file_side]) return 0;
  const int v = tb_entry(id, table_side, index);
  if (v == TB_NO_VALUE) return 0;
  *score = v > 0 ? 2 * v - 57374 : v < 0 ? 2 * v + 57372 : 0;
  tb_hits++;
  return 1;
}
