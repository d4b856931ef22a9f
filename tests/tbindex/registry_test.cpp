// The table descriptors: ids and names by their ordering rules, flags, lengths.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tb_test_util.h"

namespace {

// Order of the piece letters, weakest first; every rule below builds names by indexing into it, so
// a name always lists stronger pieces before weaker ones.
const std::string kPieces = "pnbrq";

// All 15 unordered pairs, the stronger piece first ("np", never "pn"), taken in the order pp, np,
// nn, bp, bn, bb and so on up to qq.
std::vector<std::string> pairs_in_order() {
  std::vector<std::string> pairs;
  for (size_t a = 0; a < 5; ++a)
    for (size_t b = 0; b <= a; ++b) pairs.push_back({kPieces[a], kPieces[b]});
  return pairs;
}

// All 35 triples with letters in non-increasing strength, in the same order as the pairs: ppp,
// npp, nnp, nnn, bpp and so on.
std::vector<std::string> triples_in_order() {
  std::vector<std::string> triples;
  for (size_t a = 0; a < 5; ++a)
    for (size_t b = 0; b <= a; ++b)
      for (size_t c = 0; c <= b; ++c) triples.push_back({kPieces[a], kPieces[b], kPieces[c]});
  return triples;
}

bool has_pawn(const std::string& s) { return s.find('p') != std::string::npos; }
bool doubled(const std::string& pair) { return pair[0] == pair[1]; }
// Letters of a triple never increase, so equal letters are always adjacent and these two tests
// catch every repeat.
bool repeated(const std::string& triple) { return triple[0] == triple[1] || triple[1] == triple[2]; }

// The names in id order, built from the ordering rules of the registry.
std::vector<std::string> names_by_rule() {
  // Id 0 is the bare-kings placeholder, so real tables start at id 1.
  std::vector<std::string> names = {"kk"};
  auto pairs = pairs_in_order();
  auto triples = triples_in_order();
  for (char x : kPieces) names.push_back(std::string("k") + x + "k");
  // Four men with one piece per side: the stronger side is named first, so ids 6 to 20 run kpkp,
  // knkp, knkn, and so on.
  for (size_t x = 0; x < 5; ++x)
    for (size_t y = 0; y <= x; ++y) names.push_back(std::string("k") + kPieces[x] + "k" + kPieces[y]);
  // Both extra men on one side come after all one-against-one tables, at ids 21 to 35.
  for (auto& p : pairs) names.push_back("k" + p + "k");
  // Five men as a pair against one piece, with every piece allowed for the lone side; the first of
  // these, "kppkp", is id 36.
  for (auto& p : pairs)
    for (char z : kPieces) names.push_back("k" + p + "k" + z);
  // Three pieces against a bare king follow all the pair-against-one tables.
  for (auto& t : triples) names.push_back("k" + t + "k");
  std::vector<std::string> pawnless_pairs;
  for (auto& p : pairs)
    if (!has_pawn(p)) pawnless_pairs.push_back(p);
  // Six men begin with pawnless two-against-two. This first block needs at least one doubled pair
  // and lets both sides hold the same pair, so "knnknn" belongs here.
  for (size_t f = 0; f < pawnless_pairs.size(); ++f)
    for (size_t s = 0; s <= f; ++s)
      if (doubled(pawnless_pairs[f]) || doubled(pawnless_pairs[s]))
        names.push_back("k" + pawnless_pairs[f] + "k" + pawnless_pairs[s]);
  // Equal pairs of two different pieces, such as "kbnkbn", which the loop above skips.
  for (auto& p : pawnless_pairs)
    if (!doubled(p)) names.push_back("k" + p + "k" + p);
  // Different pawnless pairs, neither doubled; s < f keeps the stronger pair on the first side and
  // leaves out equal pairs, which are already listed.
  for (size_t f = 0; f < pawnless_pairs.size(); ++f)
    for (size_t s = 0; s < f; ++s)
      if (!doubled(pawnless_pairs[f]) && !doubled(pawnless_pairs[s]))
        names.push_back("k" + pawnless_pairs[f] + "k" + pawnless_pairs[s]);
  // Two against two where either pair holds a pawn, with the first pair never earlier than the
  // second in pair order.
  for (size_t f = 0; f < pairs.size(); ++f)
    for (size_t s = 0; s <= f; ++s)
      if (has_pawn(pairs[f]) || has_pawn(pairs[s])) names.push_back("k" + pairs[f] + "k" + pairs[s]);
  // Pawnless three against one, lone side n to q: every triple with a repeated piece for each lone
  // piece comes first, then the triples of three different pieces.
  for (int repeats = 1; repeats >= 0; --repeats)
    for (char s : std::string("nbrq"))
      for (auto& t : triples)
        if (!has_pawn(t) && repeated(t) == (repeats == 1)) names.push_back("k" + t + "k" + s);
  // Three against one with a pawn somewhere, either in the triple or as the lone piece; this block
  // ends the id order.
  for (char s : kPieces)
    for (auto& t : triples)
      if (has_pawn(t) || s == 'p') names.push_back("k" + t + "k" + s);
  return names;
}

TEST(TbDescriptors, IdsAndNamesFollowTheOrderingRules) {
  std::vector<std::string> names = names_by_rule();
  // The rules and the table must agree on count before any name is compared by index.
  ASSERT_EQ(names.size(), size_t(TB_DESCRIPTOR_COUNT));
  for (int id = 0; id < TB_DESCRIPTOR_COUNT; ++id) {
    const TbDescriptor& d = tb_descriptors[id];
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(std::string(d.name), names[id]) << "id " << id;
    // Bytes after the name, up to the end of the fixed-size name field, must all be zero.
    for (size_t i = names[id].size(); i < sizeof d.name; ++i) EXPECT_EQ(d.name[i], '\0');
  }
  // Ids stay grouped by the number of men, the registration derives the largest from them.
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_3_MEN].name).size(), 3u);
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_3_MEN + 1].name).size(), 4u);
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_4_MEN].name).size(), 4u);
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_4_MEN + 1].name).size(), 5u);
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_5_MEN].name).size(), 5u);
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID_5_MEN + 1].name).size(), 6u);
  // The first five-man id, matching the value derived above.
  EXPECT_EQ(std::string(tb_descriptors[36].name), "kppkp");
  EXPECT_EQ(std::string(tb_descriptors[TB_LAST_ID].name), "kqqpkq");
}

TEST(TbDescriptors, PlaceholderIsNeverATable) {
  const TbDescriptor& kk = tb_descriptors[0];
  EXPECT_EQ(std::string(kk.name), "kk");
  EXPECT_EQ(kk.flags, TB_SYMMETRIC);
  EXPECT_EQ(kk.index_fn[0], nullptr);
  EXPECT_EQ(kk.index_fn[1], nullptr);
  EXPECT_EQ(kk.length[0], 0u);
  EXPECT_EQ(kk.length[1], 0u);
}

TEST(TbDescriptors, FlagsAndTheirCombinations) {
  int symmetric = 0, wide = 0, split = 0;
  std::map<uint32_t, int> combinations;
  for (int id = 1; id <= TB_LAST_ID; ++id) {
    const TbDescriptor& d = tb_descriptors[id];
    symmetric += (d.flags & TB_SYMMETRIC) != 0;
    wide += (d.flags & TB_WIDE) != 0;
    split += (d.flags & TB_SPLIT) != 0;
    ++combinations[d.flags];
    if (id <= TB_LAST_ID_5_MEN) {
      // Below six men only four-man tables with equal groups are symmetric ("kpkp" is not).
      std::string name = d.name;
      // A four-man table is symmetric only when both sides hold the same non-pawn piece: "knkn"
      // is, "kpkp" is not.
      bool equal_groups = name.size() == 4 && name[1] == name[3] && name[1] != 'p';
      EXPECT_EQ(d.flags, equal_groups ? TB_SYMMETRIC : 0u) << name;
    }
  }
  EXPECT_EQ(symmetric, 19);
  EXPECT_EQ(wide, 64);
  EXPECT_EQ(split, 153);
  // The totals agree with keys read as bit sums, symmetric 1, wide 2, split 4: symmetric
  // 14+1+3+1=19, wide 8+1+54+1=64, split 95+3+54+1=153, and all keys together count 440 tables.
  std::map<uint32_t, int> expected = {{0, 264}, {1, 14}, {2, 8}, {3, 1}, {4, 95}, {5, 3}, {6, 54}, {7, 1}};
  EXPECT_EQ(combinations, expected);
  EXPECT_EQ(tb_table("kppkpp").flags, TB_SYMMETRIC | TB_WIDE);
  EXPECT_EQ(tb_table("kqpkqp").flags, TB_SYMMETRIC | TB_WIDE | TB_SPLIT);
  EXPECT_EQ(tb_table("knpknp").flags, TB_SYMMETRIC | TB_SPLIT);
  EXPECT_EQ(tb_table("kbbkpp").flags, 0u);  // 3483252720 entries and still one file
  EXPECT_EQ(tb_table("kqbnkq").flags, TB_SPLIT);
}

struct Lengths {
  const char* table;
  uint64_t side0, side1;
};

// Stored lengths: every three- and four-man table side, and sides of the larger tables whose
// lengths follow from their index formulas.
const Lengths kLengths[] = {
    {"kpk", 81664, 84012}, {"knk", 26282, 28644}, {"kbk", 27243, 28644}, {"krk", 27030, 28644},
    {"kqk", 25629, 28644},
    {"kpkp", 3863492, 3863492}, {"knkp", 4931904, 4981504}, {"knkn", 1603202, 1603202},
    {"kbkp", 5112000, 4981504}, {"kbkn", 1661823, 1603202}, {"kbkb", 1661823, 1661823},
    {"krkp", 5072736, 4981504}, {"krkn", 1649196, 1603202}, {"krkb", 1649196, 1661823},
    {"krkr", 1649196, 1649196}, {"kqkp", 4810080, 4981504}, {"kqkn", 1563735, 1603202},
    {"kqkb", 1563735, 1661823}, {"kqkr", 1563735, 1649196}, {"kqkq", 1563735, 1563735},
    {"kppk", 1806671, 1912372}, {"knpk", 4648581, 5124732}, {"knnk", 735304, 873642},
    {"kbpk", 4817128, 5124732}, {"kbnk", 1550620, 1747284}, {"kbbk", 789885, 873642},
    {"krpk", 4779530, 5124732}, {"krnk", 1538479, 1747284}, {"krbk", 1594560, 1747284},
    {"krrk", 777300, 873642}, {"kqpk", 4533490, 5124732}, {"kqnk", 1459616, 1747284},
    {"kqbk", 1512507, 1747284}, {"kqrk", 1500276, 1747284}, {"kqqk", 698739, 873642},
    // five men
    {"kpppk", 26061704, 28388716}, {"knppk", 102898651, 114742320}, {"knnpk", 130135501, 153741960},
    {"knnnk", 13486227, 17472840}, {"kbbbk", 15010230, 17472840}, {"krbpk", 281991360, 307483920},
    {"kqqqk", 12479974, 17472840}, {"kppkp", 84219361, 89391280}, {"knpkb", 278914860, 306720000},
    {"knnkp", 137991648, 149445120}, {"krbkp", 299203200, 298890240}, {"kqqkq", 41944320, 46912050},
    {"kppkn", 108400260, 115899744}, {"kbbkr", 47393100, 49475880},
    // six men
    {"knnknn", 1301488080, 1301488080}, {"krbknp", 17652988800ull, 16455976740ull},
    {"knpkpp", 5088408829ull, 4966717366ull}, {"kbbkpp", 3483252720ull, 0}, {"kbnkbp", 0, 17052633120ull},
    {"kqpkrb", 16048887360ull, 0}, {"kbnknn", 2744597400ull, 2602976160ull}, {"kqqkqq", 1237357440, 1237357440},
    {"krbkrb", 5644742400ull, 5644742400ull}, {"kbnkbn", 5489194800ull, 5489194800ull},
    {"knnnkn", 795687393, 945889180}, {"kqrbkq", 5224919581ull, 5535621900ull},
    {"kqrbkb", 5224919581ull, 5882853420ull}, {"kqqrkr", 2415271436ull, 2919076920ull},
    {"krbbkn", 2728283251ull, 2837667540ull}, {"kpppkp", 1196695343, 0}, {"kqqqkp", 2343300048ull, 0},
    {"kpppkq", 0, 1733232160},
};

TEST(TbDescriptors, StoredLengths) {
  for (const Lengths& l : kLengths) {
    const TbDescriptor& d = tb_table(l.table);
    // A zero in the list means that side's length is not checked.
    if (l.side0) { EXPECT_EQ(d.length[0], l.side0) << l.table << " side 0"; }
    if (l.side1) { EXPECT_EQ(d.length[1], l.side1) << l.table << " side 1"; }
  }
}

TEST(TbDescriptors, ExtentsOfSplitTables) {
  auto extents = [](const TbDescriptor& d, int side) {
    // A wide table takes two bytes per entry, so its byte count is the length doubled.
    uint64_t bytes = d.length[side] * ((d.flags & TB_WIDE) ? 2 : 1);
    // Split tables take one extent for each whole 2^31 bytes, plus one; unsplit tables always take
    // a single extent.
    return (d.flags & TB_SPLIT) ? bytes / (uint64_t{1} << 31) + 1 : 1;
  };
  // krbknp is wide: side 0 takes 17652988800 × 2 bytes, 16 whole chunks of 2^31, so 17 extents;
  // side 1 takes 32911953480 bytes, 15 whole chunks, so 16.
  EXPECT_EQ(extents(tb_table("krbknp"), 0), 17u);
  EXPECT_EQ(extents(tb_table("krbknp"), 1), 16u);
  // More than 2^31 entries, yet without the split flag it still counts as one extent.
  EXPECT_EQ(extents(tb_table("kbbkpp"), 0), 1u);
  for (int id = 1; id <= TB_LAST_ID; ++id)
    for (int side = 0; side < TB_SIDES; ++side) EXPECT_LE(extents(tb_descriptors[id], side), uint64_t(TB_MAX_EXTENTS));
}

TEST(TbDescriptors, EveryTableHasBothIndexFunctions) {
  for (int id = 1; id <= TB_LAST_ID; ++id) {
    EXPECT_NE(tb_descriptors[id].index_fn[0], nullptr) << tb_descriptors[id].name;
    EXPECT_NE(tb_descriptors[id].index_fn[1], nullptr) << tb_descriptors[id].name;
  }
  // "kpkp" has equal groups but two files: its sides are numbered by different functions.
  EXPECT_NE(tb_table("kpkp").index_fn[0], tb_table("kpkp").index_fn[1]);
}

}  // namespace
