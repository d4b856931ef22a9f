// Prints how long the index functions of the tablebases take per call: every table side that has
// an index function, over random placements with the kings apart (legality does not change the
// work a function does). Usage: tbindex_bench [calls per table side, default 200000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tablebase/tb_registry.h"

namespace {

int slot_of(char letter) {
  switch (letter) {
    case 'p': return TB_SLOT_PAWN;
    case 'n': return TB_SLOT_KNIGHT;
    case 'b': return TB_SLOT_BISHOP;
    case 'r': return TB_SLOT_ROOK;
    default: return TB_SLOT_QUEEN;
  }
}

// Random placements of a table's men as the probe passes them.
std::vector<TbSquareList> placements(const std::string& name, int count, std::mt19937& rng) {
  std::vector<TbSquareList> lists(2 * size_t(count));
  size_t second = name.find('k', 1);
  for (int n = 0; n < count; ++n) {
    TbSquareList* pair = &lists[2 * size_t(n)];
    uint64_t occupied = 0;
    auto take = [&](bool pawn) {
      for (;;) {
        int s = pawn ? 8 + int(rng() % 48) : int(rng() % 64);
        if (!(occupied & (uint64_t{1} << s))) {
          occupied |= uint64_t{1} << s;
          return s;
        }
      }
    };
    int a, b;
    do {
      occupied = 0;
      a = take(false);
      b = take(false);
    } while (std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1);
    pair[0].square[TB_SLOT_KING] = a;
    pair[1].square[TB_SLOT_KING] = b;
    int next[2][16] = {};
    for (size_t i = 1; i < name.size(); ++i) {
      if (i == second) continue;
      int list = i < second ? 0 : 1, slot = slot_of(name[i]);
      pair[list].square[slot + next[list][slot]++] = take(name[i] == 'p');
    }
  }
  return lists;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
  if (calls < 1) calls = 1;
  tb_init_enumerations();
  std::mt19937 rng(1);
  double total_ns = 0;
  long total_calls = 0;
  uint64_t checksum = 0;
  std::printf("%-8s %12s %12s\n", "table", "side 0 ns", "side 1 ns");
  for (int id = 1; id <= TB_LAST_ID; ++id) {
    const TbDescriptor& d = tb_descriptors[id];
    if (d.index_fn[0] == nullptr) continue;
    std::vector<TbSquareList> lists = placements(d.name, calls, rng);
    double ns[TB_SIDES];
    for (int side = 0; side < TB_SIDES; ++side) {
      auto start = std::chrono::steady_clock::now();
      for (int n = 0; n < calls; ++n) checksum += d.index_fn[side](&lists[2 * size_t(n)], &lists[2 * size_t(n) + 1], TB_NO_EP, n & 1);
      std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
      ns[side] = spent.count() / calls;
      total_ns += spent.count();
      total_calls += calls;
    }
    std::printf("%-8s %12.1f %12.1f\n", d.name, ns[0], ns[1]);
  }
  std::printf("all tables: %.1f ns per call, %.1f million calls per second (checksum %llu)\n", total_ns / double(total_calls),
              1e3 * double(total_calls) / total_ns, static_cast<unsigned long long>(checksum));
  return 0;
}
