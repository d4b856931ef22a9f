// tbbench DIR [MB]: probes per second through the block cache, on the tables of DIR (for
// example the three-piece tables of tbgen, plain or compressed by tbcompress).
//   warm: every block the positions need is in the cache;
//   cold: the cache is emptied before every probe (the file is opened again and its block read,
//         or decoded for a compressed file).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "frontend/globals.h"
#include "tablebase/tb_cache.h"
#include "tablebase/tb_services.h"
#include "position/position.h"

namespace {

struct Placement {
  uint64_t bitboards[14];
  int side;
};

void place(const Placement &p) {
  for (int i = 0; i < 14; i++) position.bitboards[i] = p.bitboards[i];
  position.ep_square = 0;
}

// Random positions of king and one piece against the king that the tables answer.
std::vector<Placement> positions(int count) {
  std::mt19937 rng(12345);
  const int codes[] = {10, 8, 2, 11, 9, 3};  // queen, rook, pawn of either colour
  std::vector<Placement> out;
  for (int tries = 0; int(out.size()) < count && tries < count * 100; tries++) {
    Placement p{};
    const int wk = int(rng() % 64), bk = int(rng() % 64), sq = int(rng() % 64);
    if (wk == bk || wk == sq || bk == sq) continue;
    p.bitboards[12] = 1ull << wk;
    p.bitboards[13] = 1ull << bk;
    p.bitboards[codes[rng() % 6]] = 1ull << sq;
    p.side = int(rng() % 2);
    place(p);
    int score;
    if (tb_probe(&score, p.side)) out.push_back(p);
  }
  return out;
}

double probes_per_second(const std::vector<Placement> &list, int rounds, bool cold, long &hits) {
  const auto start = std::chrono::steady_clock::now();
  long probes = 0;
  for (int r = 0; r < rounds; r++) {
    for (const Placement &p : list) {
      if (cold) tb_cache_reset();
      place(p);
      int score;
      hits += tb_probe(&score, p.side);
      probes++;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return probes / seconds;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tbbench DIR [MB]\n");
    return 2;
  }
  snprintf(nalimov_path, sizeof nalimov_path, "%s", argv[1]);
  tb_set_cache_size(argc > 2 ? unsigned(atoi(argv[2])) : 8);
  if (tb_reinit() == 0) {
    fprintf(stderr, "tbbench: no tables in %s\n", argv[1]);
    return 1;
  }
  const std::vector<Placement> list = positions(20000);
  long hits = 0;
  const double warm = probes_per_second(list, 50, false, hits);
  const double cold = probes_per_second(list, 1, true, hits);
  printf("%s: %zu positions, cache %d slots\n", argv[1], list.size(), tb_cache_slots);
  printf("warm cache: %.0f probes/s\n", warm);
  printf("cold cache: %.0f probes/s\n", cold);
  return hits > 0 ? 0 : 1;
}
