/*
 * Checks tablebase index functions against fixed expected values, for one position per case, and
 * checks table side lengths. The first two tests parse each position's men into two square lists
 * with the test helpers and call an index function: the first through the descriptor's per-side
 * function table, the second through the `tb_index` template built from a recipe. The third reads
 * `length` from each named descriptor. Each indexing test calls `tb_init_enumerations` before
 * indexing, so neither depends on the other having run.
 */
#include <gtest/gtest.h>
#include "tb_test_util.h"
#include "tablebase/tb_index_engine.h"
// One golden case: table name, side selecting `index_fn`, men of the first and second list,
// en-passant square text or null, `invert` flag passed through, and the expected index.
struct G { const char* table; int side; const char* first; const char* second; const char* ep; int invert; uint64_t expected; };
static const G kG[] = {
 {"kpk",1,"Ke2 Pd4","Kb6",nullptr,0,26058},
 {"kqk",0,"Kf3 Qc6","Kg8",nullptr,0,19891},
 {"kqk",1,"Kh1 Qa8","Ke4",nullptr,0,26845},
 {"kbnk",0,"Kg2 Bc5 Nf7","Kb7",nullptr,0,783304},
 {"kqpk",1,"Kc3 Qh5 Pf4","Kg7",nullptr,0,940589},
 {"kpkp",0,"Kc2 Pe5","Kg7 Pd5","d6",0,3843699},
 {"kpkp",1,"Kb3 Pf2","Ke6 Pc5",nullptr,0,1407699},
 {"krkn",1,"Kd5 Ra7","Kf2 Nb1",nullptr,0,913588},
};
TEST(Scratch, Golden) {
  tb_init_enumerations();
  for (const G& g : kG) {
    const TbDescriptor& d = tb_table(g.table);
    TbSquareList a = tb_list(g.first), b = tb_list(g.second);
    // A null `ep` is passed as 127; on a mismatch the failure message names the table and the
    // side.
    EXPECT_EQ(d.index_fn[g.side](&a, &b, g.ep ? tb_square(g.ep) : 127, g.invert), g.expected) << g.table << g.side;
  }
}
// The recipe is a template argument, so `tb_make_recipe` must yield a constant expression here and
// each case gets its own instantiation of `tb_index`.
template <TbRecipe R> uint64_t run(const char* f, const char* s, const char* ep, int inv) {
  TbSquareList a = tb_list(f), b = tb_list(s);
  return tb_index<R>(&a, &b, ep ? tb_square(ep) : 127, inv);
}
#define R(name, side, sym) tb_make_recipe(name, side, sym)
TEST(Scratch, Later) {
  tb_init_enumerations();
  // The extra parentheses keep the commas of the template argument list from splitting the
  // `EXPECT_EQ` macro arguments.
  EXPECT_EQ((run<R("kqqrk",1,false)>("Ka1 Qh1 Qh2 Ra8","Kc3",nullptr,0)), 39376688u);
  EXPECT_EQ((run<R("kqqqk",0,false)>("Kd4 Qd7 Qe7 Qf7","Kh8",nullptr,0)), 12479973u);
  EXPECT_EQ((run<R("kqrpk",0,false)>("Ke8 Qa8 Rh1 Pb7","Ke1",nullptr,1)), 33975420u);
  EXPECT_EQ((run<R("kpppk",1,false)>("Ka1 Pa2 Pb2 Pc2","Kh8",nullptr,0)), 988033u);
  EXPECT_EQ((run<R("kppkp",0,false)>("Kd1 Pc5 Pe5","Kh8 Pd5","d6",0)), 83250767u);
  EXPECT_EQ((run<R("kppkp",0,false)>("Kd1 Ph4 Pb5","Ke8 Pa5","a6",0)), 83248868u);
  EXPECT_EQ((run<R("kppkp",1,false)>("Ka1 Pc4 Ph2","Kh8 Pb4","c3",0)), 89251453u);
  EXPECT_EQ((run<R("kqpkp",1,false)>("Ka1 Qh1 Pe4","Kh8 Pd4","e3",0)), 231574631u);
  EXPECT_EQ((run<R("knpkp",0,false)>("Ka1 Nc3 Pf5","Kh8 Pg5","g6",0)), 218530289u);
  EXPECT_EQ((run<R("kqpkq",1,false)>("Ka1 Qd5 Pc2","Ke5 Qc7",nullptr,0)), 172470389u);
  EXPECT_EQ((run<R("kqrpkq",1,false)>("Kg1 Qd1 Ra3 Pc4","Kf6 Qh8",nullptr,0)), 11703079605u);
  EXPECT_EQ((run<R("kpppkp",0,false)>("Ka1 Pc5 Pe5 Ph2","Kh8 Pd5","d6",0)), 1173562733u);
  EXPECT_EQ((run<R("kqqpkp",1,false)>("Ka1 Qh1 Qa8 Pd4","Kh6 Pc4","d3",0)), 6819870394u);
  EXPECT_EQ((run<R("krnnkq",1,false)>("Kf6 Rb7 Na1 Nh1","Ke4 Qg3",nullptr,0)), 2679367146u);
  EXPECT_EQ((run<R("kqqnkn",1,false)>("Ke2 Qh8 Qf4 Nd6","Kg1 Na5",nullptr,0)), 236644661u);
  EXPECT_EQ((run<R("krpkbp",0,false)>("Kg1 Ra4 Pe5","Kb8 Bf8 Pd5","d6",0)), 13259332470u);
  EXPECT_EQ((run<R("krpkbp",1,false)>("Kg3 Rc2 Pb5","Ke7 Bh6 Pc7",nullptr,0)), 3218578515u);
  EXPECT_EQ((run<R("kppkpp",0,true)>("Kb1 Pd5 Pf5","Kg8 Pe5 Ph7","e6",0)), 1873003353u);
  EXPECT_EQ((run<R("knpkpp",1,false)>("Kh2 Nf3 Pd4","Kc8 Pe4 Pb7","d3",0)), 4963182663u);
  EXPECT_EQ((run<R("kppkpp",1,true)>("Kb1 Pc2 Ph3","Ke5 Pa7 Pd6",nullptr,0)), 930585993u);
  EXPECT_EQ((run<R("kqnkrb",0,false)>("Kf6 Qb2 Nh3","Ke4 Ra7 Bg1",nullptr,0)), 4060368981u);
}
TEST(Scratch, Lengths) {
  struct L { const char* n; uint64_t a, b; };
  // A zero length means that side is not checked, so "kbbkpp" checks only side 0 and "kbnkbp" only
  // side 1.
  L ls[] = {{"kppkp",84219361,89391280},{"kqqqk",12479974,17472840},{"knnknn",1301488080,1301488080},{"krbknp",17652988800ull,16455976740ull},
   {"kbbkpp",3483252720ull,0},{"knpkpp",5088408829ull,4966717366ull},{"kbnkbp",0,17052633120ull},{"kqpkrb",16048887360ull,0},
   {"kpppkp",1196695343,0},{"kqqqkp",2343300048ull,0},{"krbkrb",5644742400ull,5644742400ull},{"kbnknn",2744597400ull,2602976160ull}};
  for (auto& l : ls) { const TbDescriptor& d = tb_table(l.n); if (l.a) EXPECT_EQ(d.length[0], l.a) << l.n; if (l.b) EXPECT_EQ(d.length[1], l.b) << l.n; }
}
