// Index values of worked positions, and the properties every index function shares.
#include <gtest/gtest.h>

#include <string>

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

// Worked positions of the five- and six-man classes. Identical men are listed in more than one
// slot order where the order matters to the computation (sorting, the pawn that moved).
const Golden kFiveAndSixMen[] = {
    // four against one
    {"kqqqk", 0, "Kd4 Qd7 Qe7 Qf7", "Kh8", nullptr, 0, 12479973},
    {"kqqqk", 0, "Kd4 Qf7 Qd7 Qe7", "Kh8", nullptr, 0, 12479973},
    {"kqqqk", 1, "Ka1 Qh1 Qh2 Qh3", "Kc3", nullptr, 0, 13124967},
    {"kqqrk", 1, "Ka1 Qh1 Qh2 Ra8", "Kc3", nullptr, 0, 39376688},
    {"kqrrk", 1, "Ka1 Qh1 Rh2 Ra8", "Kc3", nullptr, 0, 39382991},
    {"kqrbk", 0, "Kc1 Qh1 Rh2 Ba8", "Ke5", nullptr, 0, 23086618},
    {"knnnk", 0, "Kb1 Nh1 Nh2 Na8", "Kc3", nullptr, 0, 1329733},
    {"knnnk", 0, "Ka1 Nh1 Nh2 Na8", "Kc2", nullptr, 0, 208648},
    {"kqrpk", 0, "Ke1 Qa1 Rh8 Pb2", "Ke8", nullptr, 0, 33975420},
    {"kqrpk", 0, "Ke8 Qa8 Rh1 Pb7", "Ke1", nullptr, 1, 33975420},
    {"kqrpk", 1, "Ke1 Qa1 Rh8 Pb2", "Ke8", nullptr, 0, 39737033},
    {"kpppk", 0, "Ka1 Pa2 Pb2 Pc2", "Kh8", nullptr, 0, 885861},
    {"kpppk", 1, "Ka1 Pa2 Pb2 Pc2", "Kh8", nullptr, 0, 988033},
    {"kqppk", 0, "Kd1 Qa1 Pe2 Pf2", "Kd8", nullptr, 0, 13011215},
    {"kqppk", 0, "Kd1 Qa1 Pf2 Pe2", "Kd8", nullptr, 0, 13011215},
    // three against two
    {"kqqkq", 0, "Kc1 Qd5 Qa7", "Kh8 Qe2", nullptr, 0, 13433291},
    {"kqqkq", 0, "Kc1 Qa7 Qd5", "Kh8 Qe2", nullptr, 0, 13433291},
    {"kqqkq", 0, "Kf6 Qd5 Qb7", "Ka1 Qe2", nullptr, 0, 34091508},
    {"kqrkq", 1, "Ka1 Qd5 Rh2", "Ke5 Qc7", nullptr, 0, 93657345},
    {"kqpkq", 1, "Ka1 Qd5 Pc2", "Ke5 Qc7", nullptr, 0, 172470389},
    {"kbnkn", 0, "Kd4 Ba8 Nh1", "Kf6 Na1", nullptr, 0, 91974240},
    {"kbnkn", 0, "Kd4 Bh1 Na8", "Kf6 Na1", nullptr, 0, 91837380},
    {"kppkq", 1, "Ka1 Pb2 Pg7", "Kh8 Qd4", nullptr, 0, 98899354},
    {"kppkq", 1, "Ka1 Pb2 Pg7", "Kh8 Qd4", nullptr, 1, 3720052},
    {"kqqkp", 1, "Ka1 Qb5 Qc6", "Kh8 Pg7", nullptr, 0, 4949303},
    {"knnkq", 0, "Kb1 Ng6 Nh8", "Kc3 Qe7", nullptr, 0, 4385329},
    {"kppkp", 0, "Kd1 Pc5 Pe5", "Kh8 Pd5", nullptr, 0, 11012426},
    {"kppkp", 0, "Kd1 Pc5 Pe5", "Kh8 Pd5", "d6", 0, 83250767},
    {"kppkp", 0, "Kd1 Pe5 Pc5", "Kh8 Pd5", "d6", 0, 83250767},
    {"kppkp", 0, "Kd1 Ph4 Pb5", "Ke8 Pa5", "a6", 0, 83248868},
    {"knpkp", 0, "Ka1 Nc3 Pf5", "Kh8 Pg5", "g6", 0, 218530289},
    {"kppkp", 1, "Ka1 Pc4 Ph2", "Kh8 Pb4", "c3", 0, 89251453},
    {"kppkp", 1, "Ka1 Ph2 Pc4", "Kh8 Pb4", "c3", 0, 89251453},
    {"kqpkp", 1, "Ka1 Qh1 Pe4", "Kh8 Pd4", "e3", 0, 231574631},
    // four against two, with pawns
    {"kqrpkq", 0, "Kg1 Qd1 Ra3 Pc4", "Kf6 Qh8", nullptr, 0, 840120462},
    {"kqrpkq", 1, "Kg1 Qd1 Ra3 Pc4", "Kf6 Qh8", nullptr, 0, 11703079605ull},
    {"kqppkq", 0, "Kc1 Qd1 Pa2 Ph7", "Ka8 Qh8", nullptr, 0, 565815309},
    {"knnnkp", 1, "Ke1 Na1 Nb1 Nc1", "Ke8 Pe7", nullptr, 0, 377427164},
    {"kpppkp", 0, "Ka1 Pc5 Pe5 Ph2", "Kh8 Pd5", "d6", 0, 1173562733},
    {"kpppkp", 0, "Ka1 Ph2 Pe5 Pc5", "Kh8 Pd5", "d6", 0, 1173562733},
    {"kpppkp", 0, "Ka1 Pe5 Ph2 Pc5", "Kh8 Pd5", "d6", 0, 1173562733},
    {"kpppkp", 0, "Ka1 Pc5 Pe5 Ph2", "Kh8 Pd5", nullptr, 0, 40026130},
    {"kqqpkp", 1, "Ka1 Qh1 Qa8 Pd4", "Kh6 Pc4", "d3", 0, 6819870394ull},
    {"kqqpkp", 0, "Ka1 Qh1 Qa8 Pe5", "Kh6 Pd2", nullptr, 0, 140542082},
    {"kqqpkp", 0, "Ka8 Qh8 Qa1 Pe4", "Kh3 Pd7", nullptr, 1, 140542082},
    {"kqqqkp", 0, "Kd8 Qa8 Qb8 Qc8", "Kh8 Ph7", nullptr, 0, 2343300047ull},
    {"kpppkp", 0, "Kd8 Pf5 Pf7 Ph7", "Kh8 Pg5", "g6", 0, 1196695342},
    {"kpppkq", 1, "Kh8 Pf7 Pg7 Ph7", "Kd8 Qc8", nullptr, 0, 1733232159},
    // four against two, without pawns
    {"krnnkq", 0, "Kf6 Rb7 Na1 Nh1", "Ke4 Qg3", nullptr, 0, 1995076398},
    {"krnnkq", 1, "Kf6 Rb7 Na1 Nh1", "Ke4 Qg3", nullptr, 0, 2679367146ull},
    {"kqqnkn", 1, "Ke2 Qh8 Qf4 Nd6", "Kg1 Na5", nullptr, 0, 236644661},
    {"knnnkn", 0, "Ka1 Nb1 Nd1 Ne1", "Kc1 Nf1", nullptr, 0, 0},
    {"kqrbkq", 1, "Kh8 Qg8 Re8 Bd8", "Kd4 Qf8", nullptr, 0, 5535621899ull},
    {"kqrbkq", 0, "Kd4 Qf8 Re8 Bg8", "Kh8 Qd8", nullptr, 0, 5224919580ull},
    // three against three, with pawns
    {"krpkbp", 0, "Kg3 Rc2 Pb5", "Ke7 Bh6 Pc7", nullptr, 0, 4090169314ull},
    {"krpkbp", 0, "Kg1 Ra4 Pe5", "Kb8 Bf8 Pd5", "d6", 0, 13259332470ull},
    {"krpkbp", 1, "Kg3 Rc2 Pb5", "Ke7 Bh6 Pc7", nullptr, 0, 3218578515ull},
    {"kppkpp", 0, "Kb1 Pd5 Pf5", "Kg8 Pe5 Ph7", "e6", 0, 1873003353},
    {"kppkpp", 0, "Kd8 Pf5 Ph7", "Kh8 Pg5 Pf7", "g6", 0, 1917741811},
    {"knpkpp", 1, "Kh2 Nf3 Pd4", "Kc8 Pe4 Pb7", "d3", 0, 4963182663ull},
    {"knpkpp", 1, "Kh2 Nf3 Pd4", "Kc8 Pb7 Pe4", "d3", 0, 4963182663ull},
    {"knpkpp", 1, "Kh7 Nf6 Pd5", "Kc1 Pe5 Pb2", "d6", 1, 4963182663ull},
    {"kppkpp", 1, "Kb1 Pc2 Ph3", "Ke5 Pa7 Pd6", nullptr, 0, 930585993},
    {"kppkpp", 0, "Ke5 Pa7 Pd6", "Kb1 Pc2 Ph3", nullptr, 1, 930585993},
    // three against three, without pawns
    {"kqnkrb", 0, "Kf6 Qb2 Nh3", "Ke4 Ra7 Bg1", nullptr, 0, 4060368981ull},
    {"kqnkrb", 0, "Ka1 Qe1 Nb1", "Kc1 Rd1 Bf1", nullptr, 0, 0},
    {"kqnkrb", 0, "Kd4 Qf8 Ng8", "Kh8 Re8 Bd8", nullptr, 0, 5167040639ull},
};

TEST(IndexGolden, FiveAndSixMenWorkedPositions) {
  tb_init_enumerations();
  for (const Golden& g : kFiveAndSixMen) {
    SCOPED_TRACE(std::string(g.table) + " side " + std::to_string(g.side) + " " + g.first + " / " + g.second);
    EXPECT_EQ(index_of(tb_table(g.table).index_fn[g.side], g), g.expected);
  }
}

// "kpppkp", Black to move after a double step of one of White's three pawns: the pawn that moved
// is found whichever slot it came in, so every slot order gives one index, and two positions that
// differ in a pawn never share one.
TEST(IndexGolden, KpppkpEnPassantDoesNotDependOnSlotOrder) {
  tb_init_enumerations();
  const TbIndexFn fn = tb_table("kpppkp").index_fn[1];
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
