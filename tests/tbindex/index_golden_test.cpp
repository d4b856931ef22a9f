// Index values of worked positions, and the properties every index function shares.
#include <gtest/gtest.h>

#include <string>

#include "tablebase/tb_index_engine.h"
#include "tb_test_util.h"

namespace {

struct Golden {
  const char* table;
  int side;
  const char* first;   // the table's first group, as it stands on the board
  const char* second;
  const char* ep;      // en-passant square or null
  int invert;
  uint64_t expected;
};

uint64_t index_of(TbIndexFn fn, const Golden& g) {
  TbSquareList a = tb_list(g.first), b = tb_list(g.second);
  return fn(&a, &b, g.ep ? tb_square(g.ep) : TB_NO_EP, g.invert);
}

const Golden kThreeAndFourMen[] = {
    {"kpk", 1, "Ke2 Pd4", "Kb6", nullptr, 0, 26058},
    {"kqk", 0, "Kf3 Qc6", "Kg8", nullptr, 0, 19891},
    {"kqk", 1, "Kh1 Qa8", "Ke4", nullptr, 0, 26845},
    {"kbnk", 0, "Kg2 Bc5 Nf7", "Kb7", nullptr, 0, 783304},
    {"kqpk", 1, "Kc3 Qh5 Pf4", "Kg7", nullptr, 0, 940589},
    {"kpkp", 0, "Kc2 Pe5", "Kg7 Pd5", "d6", 0, 3843699},
    {"kpkp", 1, "Kb3 Pf2", "Ke6 Pc5", nullptr, 0, 1407699},
    {"krkn", 1, "Kd5 Ra7", "Kf2 Nb1", nullptr, 0, 913588},
    // The same positions with the colours exchanged and the ranks mirrored on the board, as the
    // probe passes them when Black holds the table's first group.
    {"kpk", 1, "Ke7 Pd5", "Kb3", nullptr, 1, 26058},
    {"kqpk", 1, "Kc6 Qh4 Pf5", "Kg2", nullptr, 1, 940589},
    {"kpkp", 0, "Kc7 Pe4", "Kg2 Pd4", "d3", 1, 3843699},
    {"kpkp", 1, "Kb6 Pf7", "Ke3 Pc4", nullptr, 1, 1407699},
    // The largest index of "krk", White to move: kings d4 and h8, rook g7 (the last six values of
    // the formula put it on a8-f8, where it checks).
    {"krk", 0, "Kd4 Rg7", "Kh8", nullptr, 0, 27029},
};

TEST(IndexGolden, ThreeAndFourMenWorkedPositions) {
  tb_init_enumerations();
  for (const Golden& g : kThreeAndFourMen) {
    SCOPED_TRACE(std::string(g.table) + " side " + std::to_string(g.side) + " " + g.first + " / " + g.second);
    EXPECT_EQ(index_of(tb_table(g.table).index_fn[g.side], g), g.expected);
  }
}

// The lengths of the five- and six-man tables come from the same recipes as the index functions
// (the range of each side's formula): their worked positions check the recipes of those classes.
template <TbRecipe R>
uint64_t recipe_index(const Golden& g) {
  return index_of(&tb_index<R>, g);
}
#define RECIPE_CASE(table, side, symmetric, first, second, ep, invert, expected)                       \
  {table, side, recipe_index<tb_make_recipe(table, side, symmetric)>, {table, side, first, second, ep, invert, expected}}

struct RecipeCase {
  const char* table;
  int side;
  uint64_t (*run)(const Golden&);
  Golden golden;
};

const RecipeCase kLaterClasses[] = {
    RECIPE_CASE("kqqrk", 1, false, "Ka1 Qh1 Qh2 Ra8", "Kc3", nullptr, 0, 39376688),
    RECIPE_CASE("kqqqk", 0, false, "Kd4 Qd7 Qe7 Qf7", "Kh8", nullptr, 0, 12479973),
    RECIPE_CASE("knnnk", 0, false, "Kb1 Nh1 Nh2 Na8", "Kc3", nullptr, 0, 1329733),
    RECIPE_CASE("kqrpk", 0, false, "Ke8 Qa8 Rh1 Pb7", "Ke1", nullptr, 1, 33975420),
    RECIPE_CASE("kpppk", 1, false, "Ka1 Pa2 Pb2 Pc2", "Kh8", nullptr, 0, 988033),
    RECIPE_CASE("kppkp", 0, false, "Kd1 Pc5 Pe5", "Kh8 Pd5", "d6", 0, 83250767),
    RECIPE_CASE("kppkp", 0, false, "Kd1 Ph4 Pb5", "Ke8 Pa5", "a6", 0, 83248868),
    RECIPE_CASE("kppkp", 1, false, "Ka1 Pc4 Ph2", "Kh8 Pb4", "c3", 0, 89251453),
    RECIPE_CASE("kqpkp", 1, false, "Ka1 Qh1 Pe4", "Kh8 Pd4", "e3", 0, 231574631),
    RECIPE_CASE("knpkp", 0, false, "Ka1 Nc3 Pf5", "Kh8 Pg5", "g6", 0, 218530289),
    RECIPE_CASE("kqpkq", 1, false, "Ka1 Qd5 Pc2", "Ke5 Qc7", nullptr, 0, 172470389),
    RECIPE_CASE("kbnkn", 0, false, "Kd4 Bh1 Na8", "Kf6 Na1", nullptr, 0, 91837380),
    RECIPE_CASE("kqrpkq", 1, false, "Kg1 Qd1 Ra3 Pc4", "Kf6 Qh8", nullptr, 0, 11703079605ull),
    RECIPE_CASE("kpppkp", 0, false, "Ka1 Pc5 Pe5 Ph2", "Kh8 Pd5", "d6", 0, 1173562733),
    RECIPE_CASE("kqqpkp", 1, false, "Ka1 Qh1 Qa8 Pd4", "Kh6 Pc4", "d3", 0, 6819870394ull),
    RECIPE_CASE("kqqqkp", 0, false, "Kd8 Qa8 Qb8 Qc8", "Kh8 Ph7", nullptr, 0, 2343300047ull),
    RECIPE_CASE("krnnkq", 0, false, "Kf6 Rb7 Na1 Nh1", "Ke4 Qg3", nullptr, 0, 1995076398),
    RECIPE_CASE("krnnkq", 1, false, "Kf6 Rb7 Na1 Nh1", "Ke4 Qg3", nullptr, 0, 2679367146ull),
    RECIPE_CASE("kqqnkn", 1, false, "Ke2 Qh8 Qf4 Nd6", "Kg1 Na5", nullptr, 0, 236644661),
    RECIPE_CASE("kqrbkq", 1, false, "Kh8 Qg8 Re8 Bd8", "Kd4 Qf8", nullptr, 0, 5535621899ull),
    RECIPE_CASE("krpkbp", 0, false, "Kg3 Rc2 Pb5", "Ke7 Bh6 Pc7", nullptr, 0, 4090169314ull),
    RECIPE_CASE("krpkbp", 0, false, "Kg1 Ra4 Pe5", "Kb8 Bf8 Pd5", "d6", 0, 13259332470ull),
    RECIPE_CASE("krpkbp", 1, false, "Kg3 Rc2 Pb5", "Ke7 Bh6 Pc7", nullptr, 0, 3218578515ull),
    RECIPE_CASE("kppkpp", 0, true, "Kb1 Pd5 Pf5", "Kg8 Pe5 Ph7", "e6", 0, 1873003353),
    RECIPE_CASE("kppkpp", 0, true, "Kd8 Pf5 Ph7", "Kh8 Pg5 Pf7", "g6", 0, 1917741811),
    RECIPE_CASE("knpkpp", 1, false, "Kh2 Nf3 Pd4", "Kc8 Pe4 Pb7", "d3", 0, 4963182663ull),
    RECIPE_CASE("knpkpp", 1, false, "Kh2 Nf3 Pd4", "Kc8 Pb7 Pe4", "d3", 0, 4963182663ull),
    RECIPE_CASE("kppkpp", 1, true, "Kb1 Pc2 Ph3", "Ke5 Pa7 Pd6", nullptr, 0, 930585993),
    RECIPE_CASE("kqnkrb", 0, false, "Kf6 Qb2 Nh3", "Ke4 Ra7 Bg1", nullptr, 0, 4060368981ull),
    RECIPE_CASE("kqnkrb", 0, false, "Kd4 Qf8 Ng8", "Kh8 Re8 Bd8", nullptr, 0, 5167040639ull),
};

TEST(IndexGolden, RecipesOfTheFiveAndSixMenClasses) {
  tb_init_enumerations();
  for (const RecipeCase& c : kLaterClasses) {
    SCOPED_TRACE(std::string(c.table) + " side " + std::to_string(c.side) + " " + c.golden.first);
    EXPECT_EQ(c.run(c.golden), c.golden.expected);
  }
}

}  // namespace

namespace {

// "kpppkp", Black to move after a double step of one of White's three pawns: the pawn that moved
// is found whichever slot it came in, so every slot order gives one index, and two positions that
// differ in a pawn never share one.
TEST(IndexGolden, KpppkpEnPassantDoesNotDependOnSlotOrder) {
  tb_init_enumerations();
  const TbIndexFn fn = &tb_index<tb_make_recipe("kpppkp", 1, false)>;
  auto index = [&](const char* white, const char* black, const char* ep) {
    TbSquareList a = tb_list(white), b = tb_list(black);
    return fn(&a, &b, tb_square(ep), 0);
  };
  const char* orders[] = {"Kh8 Pa2 Pb2 Pc4", "Kh8 Pa2 Pc4 Pb2", "Kh8 Pb2 Pa2 Pc4",
                          "Kh8 Pb2 Pc4 Pa2", "Kh8 Pc4 Pa2 Pb2", "Kh8 Pc4 Pb2 Pa2"};
  for (const char* white : orders) EXPECT_EQ(index(white, "Kd8 Pb4", "c3"), 1348087188u) << white;
  struct Case {
    const char* white;
    uint64_t expected;
  } pair[] = {{"Kh8 Pa2 Pc2 Pd4", 1348087203u}, {"Kh8 Pb2 Pc2 Pd4", 1348087217u}};
  for (const Case& c : pair) EXPECT_EQ(index(c.white, "Kd8 Pc4", "d3"), c.expected) << c.white;
}

}  // namespace
