// What every index function owes the probe beyond the numbers of single positions: board
// symmetries, arguments it must ignore, and a safe answer for input no legal position gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "placement_enumerator.h"
#include "tb_test_util.h"

namespace {

struct Position {
  std::vector<placement::Man> men;  // kings first
  std::vector<int> squares;
};

std::vector<placement::Man> men_of(const std::string& name) {
  size_t second = name.find('k', 1);
  std::vector<placement::Man> men = {{0, 'k', TB_SLOT_KING}, {1, 'k', TB_SLOT_KING}};
  for (size_t i = 1; i < name.size(); ++i)
    if (i != second) men.push_back({i < second ? 0 : 1, name[i], placement::slot_of(name[i])});
  return men;
}

// A random legal placement with `side` to move.
Position random_position(const std::string& name, int side, std::mt19937& rng) {
  Position p{men_of(name), {}};
  for (;;) {
    p.squares.assign(p.men.size(), -1);
    uint64_t occupied = 0;
    bool ok = true;
    for (size_t i = 0; i < p.men.size() && ok; ++i) {
      int s;
      do {
        s = int(rng() % 64);
      } while (occupied & (uint64_t{1} << s));
      if (p.men[i].letter == 'p' && (s < 8 || s > 55)) ok = false;
      if (i == 1 && placement::near(p.squares[0], s)) ok = false;
      p.squares[i] = s;
      occupied |= uint64_t{1} << s;
    }
    for (size_t i = 2; i < p.men.size() && ok; ++i)
      if (p.men[i].list == side && placement::attacks(p.men[i], p.squares[i], p.squares[1 - side], occupied)) ok = false;
    if (ok) return p;
  }
}

void fill(const Position& p, TbSquareList lists[2], int (*transform)(int)) {
  int next[2][16] = {};
  for (int l = 0; l < 2; ++l)
    for (int& s : lists[l].square) s = 0;
  for (size_t i = 0; i < p.men.size(); ++i) {
    const placement::Man& m = p.men[i];
    lists[m.list].square[m.slot + next[m.list][m.slot]++] = transform(p.squares[i]);
  }
}

uint64_t index_of(TbIndexFn fn, const Position& p, int (*transform)(int), int ep = TB_NO_EP, int invert = 0) {
  TbSquareList lists[2];
  fill(p, lists, transform);
  return fn(&lists[0], &lists[1], ep, invert);
}

int same(int s) { return s; }
int mirror_files(int s) { return s ^ 7; }
int mirror_ranks(int s) { return s ^ 56; }
int rotate(int s) { return s ^ 63; }
int transpose(int s) { return 8 * (s & 7) + (s >> 3); }
int anti_transpose(int s) { return transpose(s) ^ 63; }

bool kings_on_one_long_diagonal(const Position& p) {
  auto diagonal = [](int s) { return (s & 7) == (s >> 3); };
  auto anti = [](int s) { return (s & 7) + (s >> 3) == 7; };
  return (diagonal(p.squares[0]) && diagonal(p.squares[1])) || (anti(p.squares[0]) && anti(p.squares[1]));
}

// Whether the image of p is p itself after one of the middle-line mirrors (x = 0, 7, 56, 63).
bool image_in_fold_class(const Position& p, int (*transform)(int)) {
  for (int x : {0, 7, 56, 63}) {
    bool all = true;
    for (size_t i = 0; i < p.men.size() && all; ++i) {
      bool found = false;
      for (size_t j = 0; j < p.men.size(); ++j)
        found |= p.men[j].list == p.men[i].list && p.men[j].letter == p.men[i].letter &&
                 p.squares[j] == (transform(p.squares[i]) ^ x);
      all = found;
    }
    if (all) return true;
  }
  return false;
}

constexpr int kSamples = 3000;

TEST(IndexProperties, BoardSymmetries) {
  tb_init_enumerations();
  std::mt19937 rng(20261214);
  for (int id = 1; id <= TB_LAST_ID; ++id)
    for (int side = 0; side < TB_SIDES; ++side) {
      const TbDescriptor& d = tb_descriptors[id];
      std::string name = d.name;
      bool pawns = name.find('p') != std::string::npos;
      for (int n = 0; n < kSamples; ++n) {
        Position p = random_position(name, side, rng);
        uint64_t index = index_of(d.index_fn[side], p, same);
        SCOPED_TRACE(name + " side " + std::to_string(side) + " index " + std::to_string(index));
        ASSERT_EQ(index_of(d.index_fn[side], p, mirror_files), index);
        if (pawns) continue;
        ASSERT_EQ(index_of(d.index_fn[side], p, mirror_ranks), index);
        ASSERT_EQ(index_of(d.index_fn[side], p, rotate), index);
        // The diagonal images share the number unless both kings stand on one long diagonal:
        // then nothing beyond the kings is folded and the image has a number of its own.
        for (int (*diagonal)(int) : {transpose, anti_transpose}) {
          uint64_t image = index_of(d.index_fn[side], p, diagonal);
          if (!kings_on_one_long_diagonal(p) || image_in_fold_class(p, diagonal)) {
            ASSERT_EQ(image, index);
          } else if (p.men.size() > 2) {
            ASSERT_NE(image, index);
          }
        }
      }
    }
}

// Pawnless functions ignore `invert` and `ep`; functions of tables without pawns on both sides
// ignore `ep`.
TEST(IndexProperties, ArgumentsATableDoesNotUse) {
  tb_init_enumerations();
  std::mt19937 rng(7);
  for (int id = 1; id <= TB_LAST_ID; ++id)
    for (int side = 0; side < TB_SIDES; ++side) {
      const TbDescriptor& d = tb_descriptors[id];
      std::string name = d.name;
      size_t second = name.find('k', 1);
      bool pawns = name.find('p') != std::string::npos;
      bool both_pawns = name.find('p') < second && name.find('p', second) != std::string::npos;
      if (both_pawns) continue;
      for (int n = 0; n < 200; ++n) {
        Position p = random_position(name, side, rng);
        uint64_t index = index_of(d.index_fn[side], p, same);
        SCOPED_TRACE(name + " side " + std::to_string(side));
        ASSERT_EQ(index_of(d.index_fn[side], p, same, int(rng() % 64)), index);
        if (!pawns) { ASSERT_EQ(index_of(d.index_fn[side], p, same, int(rng() % 64), 1), index); }
      }
    }
}

// Touching kings have no king-pair number: the functions answer with a value no table reaches
// instead of reading outside their tables.
TEST(IndexProperties, TouchingKingsGiveNoEntry) {
  tb_init_enumerations();
  std::mt19937 rng(11);
  for (int id = 1; id <= TB_LAST_ID; ++id)
    for (int side = 0; side < TB_SIDES; ++side) {
      const TbDescriptor& d = tb_descriptors[id];
      for (int n = 0; n < 200; ++n) {
        Position p = random_position(d.name, side, rng);
        int king = p.squares[0];
        p.squares[1] = king + ((king & 7) < 7 ? 1 : -1);
        EXPECT_EQ(index_of(d.index_fn[side], p, same), TB_INDEX_INVALID) << d.name << " side " << side;
        EXPECT_GE(TB_INDEX_INVALID, d.length[side]);
      }
    }
}

// An en-passant square that no double step of the position explains (no pawn beside the pawn
// that would have moved, or no pawn there at all) gives no entry instead of another position's.
TEST(IndexProperties, EnPassantWithoutACaptureGivesNoEntry) {
  tb_init_enumerations();
  struct Case {
    int side;
    const char* first;
    const char* second;
    const char* ep;
  };
  const Case cases[] = {
      {0, "Kc2 Pe5", "Kg7 Pb5", "d6"},  // no Black pawn on d5
      {0, "Kc2 Pa5", "Kg7 Ph5", "h6"},  // a5 is beside h5 only across the board's edge
      {0, "Kc2 Pe4", "Kg7 Pd5", "d6"},  // the White pawn is not beside d5
      {1, "Kc2 Pd4", "Kg7 Pf4", "d3"},  // no Black pawn beside d4
  };
  const TbDescriptor& kpkp = tb_table("kpkp");
  for (const Case& c : cases) {
    TbSquareList a = tb_list(c.first), b = tb_list(c.second);
    EXPECT_EQ(kpkp.index_fn[c.side](&a, &b, tb_square(c.ep), 0), TB_INDEX_INVALID) << c.first << " / " << c.second;
  }
}

}  // namespace
