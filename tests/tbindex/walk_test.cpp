// Walks of the five- and six-man table sides (see walk.h). The default run walks every side with
// the kings where the side's largest values lie and the other men near them; the long run walks
// every six-man side with all its men on the whole board for a few king pairs, and whole sides of
// a few small tables into bitmaps, one bit per index.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "tb_test_util.h"
#include "walk.h"

namespace {

using KingPairs = std::vector<std::pair<int, int>>;  // (mover's king, other king)

struct Figures {
  std::atomic<uint64_t> sides{0}, positions{0}, en_passant{0};
  void add(const walk::Result& r) {
    ++sides;
    positions += r.positions;
    en_passant += r.en_passant;
  }
};

// Runs `job` on every (id, side) with up to three threads (a shared machine).
template <class Job>
void for_each_side(const std::vector<std::pair<int, int>>& sides, Job job) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < sides.size();) job(sides[i].first, sides[i].second);
  };
  unsigned threads = std::min(3u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

std::vector<std::pair<int, int>> sides_of(int first_id, int last_id) {
  std::vector<std::pair<int, int>> sides;
  for (int id = first_id; id <= last_id; ++id)
    for (int side = 0; side < TB_SIDES; ++side) sides.push_back({id, side});
  return sides;
}

bool has_pawns(const TbDescriptor& d) { return std::string(d.name).find('p') != std::string::npos; }

// The king pairs whose blocks hold a side's largest values: d4 and h8 without pawns; with pawns
// d8 and h8, or d1 and h1 where the side looks its group up with the ranks mirrored.
KingPairs last_blocks(const TbDescriptor& d) {
  if (!has_pawns(d)) return {{tb_square("d4"), tb_square("h8")}};
  return {{tb_square("d8"), tb_square("h8")}, {tb_square("d1"), tb_square("h1")}};
}

// Walks each king pair, checking that its placements never share a value.
walk::Result walk_pairs(const TbDescriptor& d, int side, const KingPairs& kings, uint64_t region) {
  walk::Walker walker(d, side, region);
  walk::DistinctValues distinct;
  for (auto [mover, other] : kings) {
    walker.walk_kings(mover, other, distinct);
    uint64_t which = 0;
    if (distinct.shared(&which))
      walker.fail("index " + std::to_string(which) + " shared by two placements with kings on " +
                  std::to_string(mover) + " and " + std::to_string(other));
  }
  return walker.result();
}

void print_figures(const char* what, const Figures& f, std::chrono::steady_clock::time_point start) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%s: %llu sides, %llu positions (%llu with en passant), %.1f s\n", what, (unsigned long long)f.sides.load(),
         (unsigned long long)f.positions.load(), (unsigned long long)f.en_passant.load(), seconds);
}

// Squares near the kings of the last blocks, so that the men meet the squares the other king's
// enumeration leaves out and give en-passant positions on both sides: files f-h for five men,
// files g-h from rank 3 up for six.
constexpr uint64_t kNearTheLastKings[2] = {0xe0e0e0e0e0e0e0e0ull, 0xc0c0c0c0c0c00000ull};

TEST(IndexWalk, FiveAndSixMenSidesNearTheLastKings) {
  tb_init_enumerations();
  Figures figures;
  auto start = std::chrono::steady_clock::now();
  for_each_side(sides_of(TB_LAST_ID_4_MEN + 1, TB_LAST_ID), [&](int id, int side) {
    const TbDescriptor& d = tb_descriptors[id];
    walk::Result r = walk_pairs(d, side, last_blocks(d), kNearTheLastKings[id > TB_LAST_ID_5_MEN]);
    EXPECT_TRUE(r.any) << d.name << " side " << side;
    figures.add(r);
  });
  print_figures("five- and six-man walk near the last kings", figures, start);
}

// A few king pairs of every six-man side with the men on the whole board: the last blocks, where
// the largest value must be the length less one; without pawns two pairs on the long diagonal
// (nothing else folded) and one the fold transposes; with pawns one the fold mirrors (the king
// on file e), all of them with en-passant positions in the tables with pawns on both sides.
TEST(LongIndexWalk, SixMenSidesAtAFewKingPairs) {
  tb_init_enumerations();
  Figures figures;
  auto start = std::chrono::steady_clock::now();
  for_each_side(sides_of(TB_LAST_ID_5_MEN + 1, TB_LAST_ID), [&](int id, int side) {
    const TbDescriptor& d = tb_descriptors[id];
    KingPairs kings = last_blocks(d);
    if (has_pawns(d))
      kings.push_back({tb_square("e4"), tb_square("b6")});
    else
      kings.insert(kings.end(), {{tb_square("b2"), tb_square("g7")}, {tb_square("g3"), tb_square("e1")}});
    walk::Result r = walk_pairs(d, side, kings, walk::kAllSquares);
    EXPECT_TRUE(r.any) << d.name << " side " << side;
    EXPECT_EQ(r.max_index + 1, d.length[side]) << d.name << " side " << side;
    figures.add(r);
  });
  print_figures("six-man walk at a few king pairs", figures, start);
}

// Every placement of a whole side (the kings on every pair the fold leaves in place) into a
// bitmap: no value is taken twice, also across king pairs, and the largest is the length less
// one. The smallest side of each class, both sides of "kpppkp" with its en passant, and a few
// more patterns: three pawns against a piece, a pair named first, a mirrored pawn pair as the group.
TEST(LongIndexWalk, WholeSidesIntoBitmaps) {
  tb_init_enumerations();
  const std::pair<const char*, int> sides[] = {{"kpppkp", 0}, {"kpppkp", 1}, {"kqqqkn", 0}, {"kppkpp", 0},
                                               {"kqqkqq", 0}, {"kpppkn", 0}, {"kqqnkn", 0}, {"kqqkpp", 1}};
  std::vector<std::pair<int, int>> ids;
  for (auto [name, side] : sides) ids.push_back({tb_table(name).id, side});
  Figures figures;
  auto start = std::chrono::steady_clock::now();
  for_each_side(ids, [&](int id, int side) {
    const TbDescriptor& d = tb_descriptors[id];
    const TbKingPairTable& pairs = has_pawns(d) ? king_pair_pawn : king_pair_pawnless;
    walk::Walker walker(d, side);
    walk::Bitmap bitmap(d.length[side]);
    for (int mover = 0; mover < 64; ++mover)
      for (int other = 0; other < 64; ++other)
        if (pairs[mover][other] != TB_NO_KING_PAIR) walker.walk_kings(mover, other, bitmap);
    const walk::Result& r = walker.result();
    EXPECT_EQ(bitmap.shared, 0u) << walker.label() << ", first value taken twice " << bitmap.first_shared;
    EXPECT_EQ(r.max_index + 1, d.length[side]) << walker.label();
    printf("%s: %llu positions, %llu of %llu values taken\n", walker.label().c_str(), (unsigned long long)r.positions,
           (unsigned long long)bitmap.count(), (unsigned long long)d.length[side]);
    figures.add(r);
  });
  print_figures("whole sides into bitmaps", figures, start);
}

}  // namespace
