// Attack tables: geometry tables by square and the magic slider tables. Everything is built once
// by init_attack_tables, which a static initialiser of high priority runs before any other
// initialiser and before main. The builders use plain loops only (no POPCNT before the 32-bit
// processor check has run).
#include "position/attacks.h"

#include "platform/platform.h"

uint64_t knight_attacks[64];
uint64_t king_attacks[64];
uint64_t pawn_attacks_w[64];
uint64_t pawn_attacks_b[64];
uint64_t pawn_step_nw[64];
uint64_t pawn_step_ne[64];
uint64_t pawn_step_sw[64];
uint64_t pawn_step_se[64];
uint64_t bishop_rays[64];
uint64_t bishop_far_rays[64];
uint64_t rook_rays[64];
uint64_t rank_masks[64];
uint64_t file_masks[8];
uint64_t between_mask[64][64];
uint64_t ray_beyond[64][64];
uint64_t ep_flip_higher[64];
uint64_t ep_flip_lower[64];
uint64_t knight_zone[64];
uint64_t bishop_zone[64];
uint64_t rook_zone[64];
alignas(64) MagicEntry bishop_magics[64];
alignas(64) MagicEntry rook_magics[64];
SliderTables slider_tables;

namespace {

struct MagicSeed {
  uint64_t multiplier;
  int index_bits;
};

// Multipliers and index widths printed by tools/find_magics (fixed-seed sparse random search).
#include "position/magic_seeds.inc"

const int bishop_dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int rook_dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Squares reached from (file, rank) by each step of a list, one step only.
uint64_t leaper_set(int square, const int (*steps)[2], int count) {
  uint64_t set = 0;
  for (int i = 0; i < count; ++i) {
    int f = file_of(square) + steps[i][0], r = rank_of(square) + steps[i][1];
    if (on_board(f, r)) set |= square_bit(square_of(f, r));
  }
  return set;
}

// Ray walk: squares along each direction up to and including the first occupied square.
uint64_t slide(int square, uint64_t occupancy, const int (*dirs)[2]) {
  uint64_t set = 0;
  for (int d = 0; d < 4; ++d) {
    int f = file_of(square) + dirs[d][0], r = rank_of(square) + dirs[d][1];
    while (on_board(f, r)) {
      int s = square_of(f, r);
      set |= square_bit(s);
      if (occupancy & square_bit(s)) break;
      f += dirs[d][0];
      r += dirs[d][1];
    }
  }
  return set;
}

// Empty-board rays without the last square of each ray.
uint64_t relevant_mask(int square, const int (*dirs)[2]) {
  uint64_t set = 0;
  for (int d = 0; d < 4; ++d) {
    int f = file_of(square) + dirs[d][0], r = rank_of(square) + dirs[d][1];
    while (on_board(f + dirs[d][0], r + dirs[d][1])) {
      set |= square_bit(square_of(f, r));
      f += dirs[d][0];
      r += dirs[d][1];
    }
  }
  return set;
}

int bit_count_slow(uint64_t set) {
  int n = 0;
  for (int s = 0; s < 64; ++s) n += int((set >> s) & 1);
  return n;
}

void build_slider(MagicEntry *entries, const MagicSeed *seeds, uint64_t *table,
                  const int (*dirs)[2]) {
  uint32_t block = 0;
  for (int sq = 0; sq < 64; ++sq) {
    MagicEntry &e = entries[sq];
    e.mask = relevant_mask(sq, dirs);
    e.multiplier = seeds[sq].multiplier;
    e.shift = uint32_t(64 - seeds[sq].index_bits);
    e.attacks = table + block;
    uint64_t subset = 0;
    do {  // every subset of the mask
      table[block + slider_index(e, subset)] = slide(sq, subset, dirs);
      subset = (subset - e.mask) & e.mask;
    } while (subset);
    block += 1u << bit_count_slow(e.mask);
  }
}

// Direction of the step from a to b when they share a line, else (0, 0).
void line_direction(int a, int b, int *df, int *dr) {
  int fa = file_of(a), ra = rank_of(a), fb = file_of(b), rb = rank_of(b);
  *df = *dr = 0;
  if (a == b) return;
  int ddf = fb - fa, ddr = rb - ra;
  if (ddf == 0 || ddr == 0 || ddf == ddr || ddf == -ddr) {
    *df = (ddf > 0) - (ddf < 0);
    *dr = (ddr > 0) - (ddr < 0);
  }
}

void build_lines() {
  static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      int df, dr;
      line_direction(a, b, &df, &dr);
      uint64_t between = 0, beyond = 0;
      if (a == b) {
        between = square_bit(a);
      } else if (df != 0 || dr != 0) {
        int f = file_of(a) + df, r = rank_of(a) + dr;
        bool past_b = false;
        while (on_board(f, r)) {
          int s = square_of(f, r);
          if (!past_b) between |= square_bit(s);
          beyond |= square_bit(s);
          if (s == b) past_b = true;
          f += df;
          r += dr;
        }
      } else if (leaper_set(a, knight_steps, 8) & square_bit(b)) {
        between = square_bit(b);
      }
      between_mask[a][b] = between;
      ray_beyond[a][b] = beyond;
    }
  }
}

// The 3x3 box around a square, clipped at the edge, centre included.
uint64_t box_of(int square) {
  static const int box_steps[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                      {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  return leaper_set(square, box_steps, 9);
}

void build_zones() {
  for (int sq = 0; sq < 64; ++sq) {
    uint64_t box = box_of(sq);
    knight_zone[sq] = bishop_zone[sq] = rook_zone[sq] = 0;
    for (int from = 0; from < 64; ++from) {
      if (knight_attacks[from] & box) knight_zone[sq] |= square_bit(from);
      if (bishop_rays[from] & box) bishop_zone[sq] |= square_bit(from);
      if (rook_rays[from] & box) rook_zone[sq] |= square_bit(from);
    }
  }
}

void build_en_passant_flips() {
  for (int e = 0; e < 64; ++e) {
    ep_flip_higher[e] = ep_flip_lower[e] = 0;
    int rank = rank_of(e), file = file_of(e);
    if (rank != 2 && rank != 5) continue;
    int pawn = rank == 5 ? e - 8 : e + 8;  // the pawn that made the double step
    uint64_t base = square_bit(e) | square_bit(pawn);
    ep_flip_higher[e] = base | (file < 7 ? square_bit(pawn + 1) : 0);
    ep_flip_lower[e] = base | (file > 0 ? square_bit(pawn - 1) : 0);
  }
}

void build_leapers() {
  static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king_steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static const int nw[1][2] = {{-1, 1}}, ne[1][2] = {{1, 1}}, sw[1][2] = {{-1, -1}},
                   se[1][2] = {{1, -1}};
  for (int sq = 0; sq < 64; ++sq) {
    knight_attacks[sq] = leaper_set(sq, knight_steps, 8);
    king_attacks[sq] = leaper_set(sq, king_steps, 8);
    pawn_step_nw[sq] = leaper_set(sq, nw, 1);
    pawn_step_ne[sq] = leaper_set(sq, ne, 1);
    pawn_step_sw[sq] = leaper_set(sq, sw, 1);
    pawn_step_se[sq] = leaper_set(sq, se, 1);
    pawn_attacks_w[sq] = pawn_step_nw[sq] | pawn_step_ne[sq];
    pawn_attacks_b[sq] = pawn_step_sw[sq] | pawn_step_se[sq];
    bishop_rays[sq] = slide(sq, 0, bishop_dirs);
    bishop_far_rays[sq] = bishop_rays[sq] & ~king_attacks[sq];
    rook_rays[sq] = slide(sq, 0, rook_dirs);
    rank_masks[sq] = RANK_1 << (8 * rank_of(sq));
  }
  for (int f = 0; f < 8; ++f) file_masks[f] = FILE_A << f;
}

bool attack_tables_ready = false;

}  // namespace

void init_attack_tables() {
  if (attack_tables_ready) return;
  build_leapers();
  build_lines();
  build_zones();
  build_en_passant_flips();
  advise_huge_pages(&slider_tables, sizeof slider_tables);  // before the first write
  build_slider(bishop_magics, bishop_seeds, slider_tables.bishop, bishop_dirs);
  build_slider(rook_magics, rook_seeds, slider_tables.rook, rook_dirs);
  attack_tables_ready = true;
}

namespace {
// Runs before every initialiser of default priority, so that other static initialisers may
// already use the tables.
struct AttackTablesInit {
  AttackTablesInit() { init_attack_tables(); }
} attack_tables_init __attribute__((init_priority(150)));
}  // namespace
