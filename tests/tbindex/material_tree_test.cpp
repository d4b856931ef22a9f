// The material tree: from the piece counts of a position to the table and its orientation.
#include <gtest/gtest.h>

#include <string>

#include "tb_test_util.h"

namespace {

void register_all_tables() {
  material_tree_init();
  for (int id = 1; id <= TB_LAST_ID; ++id) ASSERT_TRUE(tb_register_material(&tb_descriptors[id]));
}

// Counts of White's and Black's pieces besides the kings, as letters "pnbrq".
MaterialCounts counts_of(const std::string& white, const std::string& black) {
  MaterialCounts counts{};
  const std::string kinds = "pnbrq";
  for (char c : white) ++counts.count[kinds.find(c)];
  for (char c : black) ++counts.count[5 + kinds.find(c)];
  return counts;
}

void count_nodes(const MaterialNode* node, int level, int& nodes, int& leaves) {
  intptr_t n = node[0].value;
  if (level == 9) {
    leaves += int(n + 1);
    return;
  }
  for (intptr_t c = 0; c <= n; ++c) {
    ++nodes;
    count_nodes(node[1 + c].child, level + 1, nodes, leaves);
  }
}

TEST(MaterialTree, BuiltOnceWithItsBudgetOfFourPieces) {
  material_tree_init();
  ASSERT_TRUE(material_tree_built);
  int nodes = 0, leaves = 0;
  count_nodes(material_tree, 0, nodes, leaves);
  EXPECT_EQ(material_tree[0].value, 4);
  EXPECT_EQ(nodes, 2001);
  EXPECT_EQ(leaves, 1001);
  MaterialNode* first_child = material_tree[1].child;
  material_tree_init();  // a second call builds nothing
  EXPECT_EQ(material_tree[1].child, first_child);
}

TEST(MaterialTree, EveryTableFoundInBothColourings) {
  register_all_tables();
  for (int id = 1; id <= TB_LAST_ID; ++id) {
    const TbDescriptor& d = tb_descriptors[id];
    MaterialCounts counts;
    split_table_name(&counts, d.name);
    MaterialCounts swapped;
    for (int i = 0; i < 5; ++i) {
      swapped.count[i] = counts.count[5 + i];
      swapped.count[5 + i] = counts.count[i];
    }
    bool symmetric = d.flags & TB_SYMMETRIC;
    // "kpkp" is entered twice under one leaf; the second entry, with the colours exchanged, stays.
    int as_named = id == 6 ? -6 : id;
    int exchanged = symmetric ? id : -id;
    EXPECT_EQ(material_tree_find(&counts), as_named) << d.name;
    EXPECT_EQ(material_tree_find(&swapped), exchanged) << d.name;
  }
}

// Calls visit for every material of at most four pieces besides the kings.
template <typename Visit>
void each_material(MaterialCounts& c, int level, int budget, Visit visit) {
  if (level == 10) {
    visit(c);
    return;
  }
  for (int n = 0; n <= budget; ++n) {
    c.count[level] = n;
    each_material(c, level + 1, budget - n, visit);
  }
}

TEST(MaterialTree, OnlyMaterialOfATableHasALeafId) {
  register_all_tables();
  int found = 0, materials = 0;
  MaterialCounts c{};
  each_material(c, 0, 4, [&](const MaterialCounts& m) {
    ++materials;
    int id = material_tree_find(&m);
    if (id == 0) return;
    ++found;
    const TbDescriptor& d = tb_descriptors[id < 0 ? -id : id];
    MaterialCounts table;
    split_table_name(&table, d.name);
    for (int i = 0; i < 10; ++i) {
      int expected = id > 0 ? table.count[i] : table.count[(i + 5) % 10];
      EXPECT_EQ(m.count[i], expected) << d.name;
    }
  });
  EXPECT_EQ(materials, 1001);
  EXPECT_EQ(found, 440 + 440 - 19 - 1);  // both colourings, symmetric tables once, "kpkp" once
}

TEST(MaterialTree, Lookups) {
  register_all_tables();
  struct Case {
    const char* white;
    const char* black;
    int expected;
  };
  const Case cases[] = {
      {"", "", 0},          // bare kings: the placeholder is never entered
      {"ppppn", "", 0},     // five pieces besides the kings: outside the tree
      {"pppp", "", 0},      // four identical pieces: a path, but no table
      {"q", "r", 19},       {"r", "q", -19},
      {"n", "n", 8},        {"p", "p", -6},
      {"nb", "r", 59},      {"r", "bn", -59},
      {"qqp", "q", 440},    {"q", "pqq", -440},
  };
  for (const Case& c : cases) {
    MaterialCounts counts = counts_of(c.white, c.black);
    EXPECT_EQ(material_tree_find(&counts), c.expected) << c.white << " v " << c.black;
  }
  MaterialCounts too_many = counts_of("qqqqq", "");
  EXPECT_FALSE(material_tree_insert(1, &too_many));
}

TEST(MaterialTree, SplittingNames) {
  MaterialCounts counts;
  split_table_name(&counts, "kqqpkq");
  const int expected[10] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(counts.count[i], expected[i]) << i;
  int side[5];
  const char* rest = count_side_pieces(side, "rbnk");
  EXPECT_STREQ(rest, "k");
  EXPECT_EQ(side[1] + side[2] + side[3], 3);
}

}  // namespace
