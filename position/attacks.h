// Attack tables indexed by square, the magic slider lookups, and the attack-map builders that
// write the attack maps of both sides into a ply record.
#pragma once
#include <cstdint>

#include "position/position.h"

struct PlyRecord;

// All tables are filled once by init_attack_tables (before main) and never written afterwards.

extern uint64_t knight_attacks[64];
extern uint64_t king_attacks[64];
extern uint64_t pawn_attacks_w[64];  // squares a White pawn attacks (= Black pawns attacking s)
extern uint64_t pawn_attacks_b[64];  // squares a Black pawn attacks (= White pawns attacking s)
extern uint64_t pawn_step_nw[64];    // s + 7 when on the board on that diagonal
extern uint64_t pawn_step_ne[64];    // s + 9
extern uint64_t pawn_step_sw[64];    // s - 9
extern uint64_t pawn_step_se[64];    // s - 7
extern uint64_t bishop_rays[64];     // empty-board bishop attacks
extern uint64_t bishop_far_rays[64]; // without the diagonal neighbours
extern uint64_t rook_rays[64];       // empty-board rook attacks
extern uint64_t rank_masks[64];      // the rank of the square
extern uint64_t file_masks[8];       // file a .. h
// Squares from a (exclusive) to b (inclusive) on a common line; a knight step gives only b;
// a == b gives a.
extern uint64_t between_mask[64][64];
// For a and b on a common line: the ray from next to a through b to the edge.
extern uint64_t ray_beyond[64][64];
// By en-passant square e: e, the captured pawn's square, and the capturer on the next higher
// (lower) file; zero for squares not on rank 3 or 6.
extern uint64_t ep_flip_higher[64];
extern uint64_t ep_flip_lower[64];
// Squares from which a piece of that kind attacks the 3x3 box around the square.
extern uint64_t knight_zone[64];
extern uint64_t bishop_zone[64];
extern uint64_t rook_zone[64];

constexpr uint64_t FILE_A = 0x0101010101010101ULL;
constexpr uint64_t FILE_H = 0x8080808080808080ULL;
constexpr uint64_t RANK_1 = 0xffULL;
constexpr uint64_t RANK_8 = 0xffULL << 56;

struct MagicEntry {
  uint64_t mask;            // empty-board rays without their edge squares and without the square
  uint64_t multiplier;
  const uint64_t *attacks;  // the square's block in its attack table
  uint32_t shift;           // the index has 64 - shift bits
};

extern MagicEntry bishop_magics[64];
extern MagicEntry rook_magics[64];
constexpr int BISHOP_ATTACK_TABLE_SIZE = 5248;
constexpr int ROOK_ATTACK_TABLE_SIZE = 102400;
// The two slider attack tables, read at random by every slider lookup, fill one block of 2 MB
// on a 2 MB boundary: where the system gives huge pages it is one page, so that lookups do not
// miss the address-translation cache, which the random probes of the hash keep emptying.
constexpr uint64_t SLIDER_BLOCK_BYTES = uint64_t(2) << 20;
struct alignas(SLIDER_BLOCK_BYTES) SliderTables {
  uint64_t bishop[BISHOP_ATTACK_TABLE_SIZE];
  uint64_t rook[ROOK_ATTACK_TABLE_SIZE];
  char unused[SLIDER_BLOCK_BYTES - 8 * (BISHOP_ATTACK_TABLE_SIZE + ROOK_ATTACK_TABLE_SIZE)];
};
static_assert(sizeof(SliderTables) == SLIDER_BLOCK_BYTES);
extern SliderTables slider_tables;

// Fills the two slider attack tables; runs once before main (and is safe to call again).
void init_attack_tables();

// Where the build targets a processor with a fast bit-extract instruction (not the first AMD
// processors with BMI2, which run it in microcode), a square's block is indexed by the mask's
// squares themselves rather than by the magic product: one instruction in place of an and, a
// multiply and a shift. The attack sets are the same.
#if defined(__BMI2__) && !defined(__znver1__) && !defined(__znver2__) && !defined(__bdver4__)
#include <immintrin.h>
constexpr bool SLIDER_INDEX_BY_PEXT = true;
inline uint64_t slider_index(const MagicEntry &e, uint64_t occupancy) { return _pext_u64(occupancy, e.mask); }
#else
constexpr bool SLIDER_INDEX_BY_PEXT = false;
inline uint64_t slider_index(const MagicEntry &e, uint64_t occupancy) {
  return ((occupancy & e.mask) * e.multiplier) >> e.shift;
}
#endif

inline uint64_t bishop_attacks(int square, uint64_t occupancy) {
  const MagicEntry &e = bishop_magics[square];
  return e.attacks[slider_index(e, occupancy)];
}
inline uint64_t rook_attacks(int square, uint64_t occupancy) {
  const MagicEntry &e = rook_magics[square];
  return e.attacks[slider_index(e, occupancy)];
}
inline uint64_t queen_attacks(int square, uint64_t occupancy) {
  return bishop_attacks(square, occupancy) | rook_attacks(square, occupancy);
}

// Attack sets of all pawns of a colour.
inline uint64_t pawn_attack_set_w(uint64_t pawns) {
  return ((pawns & ~FILE_H) << 9) | ((pawns & ~FILE_A) << 7);
}
inline uint64_t pawn_attack_set_b(uint64_t pawns) {
  return ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

// Does a piece of colour `By` attack `square` with the given occupancy?
template <int By> inline bool attacks_square(int square, uint64_t occupied) {
  const uint64_t* bb = position.bitboards;
  // A pawn of By attacks the square when a pawn of the other colour on it would attack the pawn.
  const uint64_t pawn_from = By == WHITE ? pawn_attacks_b[square] : pawn_attacks_w[square];
  if (pawn_from & bb[WHITE_PAWN + By]) return true;
  if (knight_attacks[square] & bb[WHITE_KNIGHT + By]) return true;
  if (king_attacks[square] & bb[WHITE_KING + By]) return true;
  // A slider lookup only for the lines that hold a slider of By at all.
  const uint64_t queens = bb[WHITE_QUEEN + By];
  const uint64_t diagonal = bb[WHITE_BISHOP + By] | queens, straight = bb[WHITE_ROOK + By] | queens;
  if ((bishop_rays[square] & diagonal) && (bishop_attacks(square, occupied) & diagonal)) return true;
  return (rook_rays[square] & straight) && (rook_attacks(square, occupied) & straight);
}

// attacks_w and attacks_b of the record, for White / Black to move.
void fill_attack_maps_w(PlyRecord *ply);
void fill_attack_maps_b(PlyRecord *ply);
// Does White (Black) attack any of the squares? The same answer as the exact map of that colour.
bool attacks_any_of_w(uint64_t squares);
bool attacks_any_of_b(uint64_t squares);
// The same maps plus the side to move's pieces under threat (threatened_w / threatened_b).
void fill_threat_maps_w(PlyRecord *ply);
void fill_threat_maps_b(PlyRecord *ply);
