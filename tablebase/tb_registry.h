// The table registry: one descriptor per material signature of three to six men that the engine
// can probe (ids 1-440, 0 is the "kk" placeholder), and the material tree that maps the piece
// counts of a position to a table and the colour orientation.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "tablebase/tb_enum.h"
#include "tablebase/tb_index.h"

constexpr uint32_t TB_SYMMETRIC = 1;  // one file (side 0) serves both sides to move
constexpr uint32_t TB_WIDE = 2;       // 16-bit entries, low byte first
constexpr uint32_t TB_SPLIT = 4;      // each side stored in extents of 2^31 bytes

constexpr int TB_SIDES = 2;
constexpr int TB_MAX_EXTENTS = 18;
constexpr int TB_DESCRIPTOR_COUNT = 441;
// Ids are grouped by the number of men, kings included.
constexpr int TB_LAST_ID_3_MEN = 5;
constexpr int TB_LAST_ID_4_MEN = 35;
constexpr int TB_LAST_ID_5_MEN = 145;
constexpr int TB_LAST_ID = 440;

struct EmdInfo;      // decode information of a compressed file
struct TbCacheNode;  // a block cache slot

struct TbDescriptor {
  int32_t id;
  uint32_t flags;
  TbIndexFn index_fn[TB_SIDES];  // side 0 White to move, side 1 Black to move (table frame)
  char name[8];
  uint64_t length[TB_SIDES];     // number of entries of each side
  // Run-time state of the registration and the block cache, null at start.
  char* file_name[TB_SIDES][TB_MAX_EXTENTS];
  FILE* file[TB_SIDES][TB_MAX_EXTENTS];
  EmdInfo* decode_info[TB_SIDES][TB_MAX_EXTENTS];
  TbCacheNode** buckets[TB_SIDES];
};

extern std::array<TbDescriptor, TB_DESCRIPTOR_COUNT> tb_descriptors;

// --- Material tree ------------------------------------------------------------------------------

// White's pawns, knights, bishops, rooks, queens, then Black's; kings are not counted.
struct MaterialCounts {
  int32_t count[10];
};

// A node is a run of n + 2 pointer-sized words: word 0 the largest count n allowed at its level,
// then one slot per count 0..n holding the child node (levels 1-9) or the signed descriptor id
// (level 10, 0 = no table).
union MaterialNode {
  MaterialNode* child;
  intptr_t value;
};

extern MaterialNode* material_tree;  // the root: largest count 4, five children
extern bool material_tree_built;

void material_tree_init();
MaterialNode* material_tree_alloc(int n, int depth);
bool material_tree_insert(int id, const MaterialCounts* counts);
// +id when White has the table's first group, -id when Black has it, 0 when no table is entered.
int material_tree_find(const MaterialCounts* counts);
const char* count_side_pieces(int counts[5], const char* text);
const char* split_table_name(MaterialCounts* counts, const char* name);
bool tb_register_material(const TbDescriptor* descriptor);
