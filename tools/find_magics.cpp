// Finds magic multipliers for the slider attack tables and prints them as C++ rows.
// The rule: for each square, draw sparse random 64-bit words (the AND of three draws of a fixed-seed
// xorshift generator) until one maps every subset of the square's mask to an index whose entry
// holds the right attack set, with the index width the engine uses; the four rook squares a8, b8,
// c8 and h8 are tried with one index bit fewer first, and keep the full width when the search for
// the short index gives up. Usage: find_magics [attempts for a short index]
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

static uint64_t rng_state = 0x9e3779b97f4a7c15ULL;
static uint64_t next_random() {
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 0x2545f4914f6cdd1dULL;
}
static uint64_t sparse_random() { return next_random() & next_random() & next_random(); }

static uint64_t slide(int sq, uint64_t occ, const int (*dirs)[2], bool edge_cut) {
  uint64_t set = 0;
  for (int d = 0; d < 4; ++d) {
    int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      if (edge_cut) {
        int nf = f + dirs[d][0], nr = r + dirs[d][1];
        if (nf < 0 || nf > 7 || nr < 0 || nr > 7) break;
      }
      set |= 1ULL << (r * 8 + f);
      if (!edge_cut && (occ >> (r * 8 + f) & 1)) break;
      f += dirs[d][0];
      r += dirs[d][1];
    }
  }
  return set;
}

static const int bishop_dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
static const int rook_dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

static int bit_count(uint64_t x) {
  int n = 0;
  for (; x; x &= x - 1) ++n;
  return n;
}

static bool try_find(int sq, const int (*dirs)[2], int index_bits, long attempts, uint64_t *out) {
  uint64_t mask = slide(sq, 0, dirs, true);
  std::vector<uint64_t> subsets, attacks;
  uint64_t sub = 0;
  do {
    subsets.push_back(sub);
    attacks.push_back(slide(sq, sub, dirs, false));
    sub = (sub - mask) & mask;
  } while (sub);
  std::vector<uint64_t> used(1u << index_bits);
  std::vector<int> stamp(1u << index_bits, -1);
  for (long a = 0; a < attempts; ++a) {
    uint64_t magic = sparse_random();
    if (bit_count((mask * magic) >> 56) < 6) continue;
    bool ok = true;
    for (size_t i = 0; i < subsets.size() && ok; ++i) {
      unsigned idx = unsigned((subsets[i] * magic) >> (64 - index_bits));
      if (stamp[idx] != a) {
        stamp[idx] = int(a);
        used[idx] = attacks[i];
      } else if (used[idx] != attacks[i]) {
        ok = false;
      }
    }
    if (ok) {
      *out = magic;
      return true;
    }
  }
  return false;
}

int main(int argc, char **argv) {
  long short_attempts = argc > 1 ? atol(argv[1]) : 3000000;
  for (int kind = 0; kind < 2; ++kind) {
    const int (*dirs)[2] = kind == 0 ? bishop_dirs : rook_dirs;
    printf("// %s: multiplier, index bits\n", kind == 0 ? "bishop" : "rook");
    for (int sq = 0; sq < 64; ++sq) {
      int bits = bit_count(slide(sq, 0, dirs, true));
      uint64_t magic = 0;
      int index_bits = bits;
      bool is_short = kind == 1 && (sq == 56 || sq == 57 || sq == 58 || sq == 63);
      if (is_short && try_find(sq, dirs, bits - 1, short_attempts, &magic)) {
        index_bits = bits - 1;
      } else if (!try_find(sq, dirs, bits, 100000000, &magic)) {
        fprintf(stderr, "no magic for square %d\n", sq);
        return 1;
      }
      printf("    {0x%016" PRIx64 "ULL, %d},\n", magic, index_bits);
    }
  }
  return 0;
}
