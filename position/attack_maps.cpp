// Attack maps of both sides and the pieces of the side to move under threat, written into the
// current ply record for nodes that skip the full evaluation.
#include "position/attacks.h"
#include "search/ply_record.h"

namespace {

// Colour is a template constant, so the choice between the two shift directions is made at compile
// time.
template <int Colour> uint64_t pawn_attack_set(uint64_t pawns) {
  return Colour == WHITE ? pawn_attack_set_w(pawns) : pawn_attack_set_b(pawns);
}

// Every square a colour attacks, sliders blocked by pieces of either colour.
template <int Colour> inline uint64_t attack_union() {
  const Position &p = position;
  const uint64_t occ = p.occupied;
  uint64_t set = pawn_attack_set<Colour>(p.bitboards[WHITE_PAWN + Colour]);
  for (uint64_t b = p.bitboards[WHITE_KNIGHT + Colour]; b;) set |= knight_attacks[pop_lowest(b)];
  for (uint64_t b = p.bitboards[WHITE_BISHOP + Colour]; b;) set |= bishop_attacks(pop_lowest(b), occ);
  for (uint64_t b = p.bitboards[WHITE_ROOK + Colour]; b;) set |= rook_attacks(pop_lowest(b), occ);
  for (uint64_t b = p.bitboards[WHITE_QUEEN + Colour]; b;) set |= queen_attacks(pop_lowest(b), occ);
  // A king square of 64 or more is skipped, and the other pieces' attacks are still returned.
  if (p.king_square[Colour] < 64) set |= king_attacks[p.king_square[Colour]];
  return set;
}

template <int Us> void fill_attack_maps(PlyRecord *ply) {
  // Same result either way; the side to move's map is computed first.
  if (Us == WHITE) {
    ply->attacks_w = attack_union<WHITE>();
    ply->attacks_b = attack_union<BLACK>();
  } else {
    ply->attacks_b = attack_union<BLACK>();
    ply->attacks_w = attack_union<WHITE>();
  }
}

// The cheap tests first: most answers come from the pawns or the knights.
template <int Colour> bool attacks_any_of(uint64_t squares) {
  const Position &p = position;
  const uint64_t occ = p.occupied;
  if (pawn_attack_set<Colour>(p.bitboards[WHITE_PAWN + Colour]) & squares) return true;
  for (uint64_t b = p.bitboards[WHITE_KNIGHT + Colour]; b;)
    if (knight_attacks[pop_lowest(b)] & squares) return true;
  if (p.king_square[Colour] < 64 && (king_attacks[p.king_square[Colour]] & squares)) return true;
  // The queens join both slider loops, so each queen is tested along diagonals and along straight
  // lines; the function returns at the first hit.
  const uint64_t queens = p.bitboards[WHITE_QUEEN + Colour];
  for (uint64_t b = p.bitboards[WHITE_BISHOP + Colour] | queens; b;)
    if (bishop_attacks(pop_lowest(b), occ) & squares) return true;
  for (uint64_t b = p.bitboards[WHITE_ROOK + Colour] | queens; b;)
    if (rook_attacks(pop_lowest(b), occ) & squares) return true;
  return false;
}

// A counter from 0 to 7 per square, bit-sliced over three square sets; adding and subtracting
// saturate at the ends.
struct SquareCounter {
  // The bits c2, c1 and c0 at a square form its count, worth 4, 2 and 1.
  uint64_t c0 = 0, c1 = 0, c2 = 0;
  void add(uint64_t x) {
    // Squares already at 7 are dropped from x. c0 flips, a carry arises where c0 went from 1 to 0,
    // and c2 flips where that carry turned c1 from 1 to 0. Example: 3 (c1 and c0 set) plus 1 gives
    // 4.
    x &= ~(c0 & c1 & c2);
    c0 ^= x;
    uint64_t carry = x & ~c0;
    c1 ^= carry;
    c2 ^= carry & ~c1;
  }
  void subtract(uint64_t x) {
    // Squares at 0 are dropped. A borrow arises where c0 went from 0 to 1, and c2 flips where that
    // borrow turned c1 from 0 to 1. Example: 4 minus 1 gives 3.
    x &= c0 | c1 | c2;
    c0 ^= x;
    uint64_t borrow = x & c0;
    c1 ^= borrow;
    c2 ^= borrow & c1;
  }
  uint64_t at_least_4() const { return c2; }
  // 5, 6 or 7: c2 together with any lower bit.
  uint64_t at_least_5() const { return c2 & (c1 | c0); }
  uint64_t at_least_6() const { return c2 & c1; }
  uint64_t equals_3() const { return ~c2 & c1 & c0; }
  uint64_t odd() const { return c0; }
};

// Attack sets of one colour's pieces, sliders seeing through their own battery partners.
struct BatterySets {
  uint64_t pawns_left, pawns_right;  // the two pawn capture directions
  uint64_t knight[10], bishop[10], rook[10], queen[10];
  // The _sq arrays hold each piece's own square as a single bit, paired by index with that piece's
  // attack set.
  uint64_t knight_sq[10], bishop_sq[10], rook_sq[10], queen_sq[10];
  int knights = 0, bishops = 0, rooks = 0, queens = 0;
  uint64_t king = 0, king_sq = 0;
  uint64_t all = 0;
  uint64_t knight_union = 0, bishop_union = 0, rook_union = 0;
};

template <int Colour> void collect(BatterySets &s) {
  const Position &p = position;
  const uint64_t occ = p.occupied;
  const uint64_t pawns = p.bitboards[WHITE_PAWN + Colour];
  const uint64_t bishops = p.bitboards[WHITE_BISHOP + Colour];
  const uint64_t rooks = p.bitboards[WHITE_ROOK + Colour];
  const uint64_t queens = p.bitboards[WHITE_QUEEN + Colour];
  if (Colour == WHITE) {
    // White captures toward file a shift by 7 and toward file h by 9. The file mask removes pawns
    // that would wrap around to the far edge. Black uses right shifts of 9 and 7 for the same two
    // directions.
    s.pawns_left = (pawns & ~FILE_A) << 7;
    s.pawns_right = (pawns & ~FILE_H) << 9;
  } else {
    s.pawns_left = (pawns & ~FILE_A) >> 9;
    s.pawns_right = (pawns & ~FILE_H) >> 7;
  }
  s.all = s.pawns_left | s.pawns_right;
  // At most ten pieces of a kind can stand on the board (two plus eight promotions).
  for (uint64_t b = p.bitboards[WHITE_KNIGHT + Colour]; b && s.knights < 10; ++s.knights) {
    int sq = pop_lowest(b);
    s.knight_sq[s.knights] = square_bit(sq);
    s.knight[s.knights] = knight_attacks[sq];
    s.knight_union |= s.knight[s.knights];
  }
  for (uint64_t b = bishops; b && s.bishops < 10; ++s.bishops) {
    int sq = pop_lowest(b);
    s.bishop_sq[s.bishops] = square_bit(sq);
    // Own queens are removed from the occupancy, so a bishop's ray runs on through a queen of its
    // colour. Rooks see through own rooks and queens. A queen's straight lines see through own
    // rooks and queens, and its diagonals through own bishops and queens.
    s.bishop[s.bishops] = bishop_attacks(sq, occ & ~queens);
    s.bishop_union |= s.bishop[s.bishops];
  }
  for (uint64_t b = rooks; b && s.rooks < 10; ++s.rooks) {
    int sq = pop_lowest(b);
    s.rook_sq[s.rooks] = square_bit(sq);
    s.rook[s.rooks] = rook_attacks(sq, occ & ~(rooks | queens));
    s.rook_union |= s.rook[s.rooks];
  }
  for (uint64_t b = queens; b && s.queens < 10; ++s.queens) {
    int sq = pop_lowest(b);
    s.queen_sq[s.queens] = square_bit(sq);
    s.queen[s.queens] = rook_attacks(sq, occ & ~(rooks | queens)) |
                        bishop_attacks(sq, occ & ~(bishops | queens));
    // Queens enter all one by one; the other kinds enter through their unions below.
    s.all |= s.queen[s.queens];
  }
  s.all |= s.knight_union | s.bishop_union | s.rook_union;
  if (p.king_square[Colour] < 64) {
    s.king = king_attacks[p.king_square[Colour]];
    s.king_sq = square_bit(p.king_square[Colour]);
    s.all |= s.king;
  }
}

template <int Us> void fill_threat_maps(PlyRecord *ply) {
  constexpr int Them = Us ^ 1;
  const Position &p = position;
  BatterySets own, enemy;
  if (Us == WHITE) {
    collect<WHITE>(own);
    collect<BLACK>(enemy);
  } else {
    collect<BLACK>(own);
    collect<WHITE>(enemy);
  }
  // These maps come from the battery sets, so they can include squares behind an own slider
  // partner that the exact maps of fill_attack_maps leave out.
  ply->attacks_w = Us == WHITE ? own.all : enemy.all;
  ply->attacks_b = Us == WHITE ? enemy.all : own.all;

  const uint64_t own_pieces = p.bitboards[Us];
  const uint64_t own_pawns = p.bitboards[WHITE_PAWN + Us];
  const uint64_t enemy_pawns = p.bitboards[WHITE_PAWN + Them];

  SquareCounter c;
  // Setting only c2 puts every square at 4, away from both saturation ends. Enemy contributions
  // raise the count and own contributions lower it.
  c.c2 = ~0ULL;  // 4 everywhere
  c.add(enemy.pawns_left);
  c.add(enemy.pawns_right);
  c.subtract(own.pawns_left);
  c.subtract(own.pawns_right);
  // An own non-pawn piece standing on a square raises that square's count by 1; an enemy one
  // lowers it.
  c.add(own_pieces & ~own_pawns);
  c.subtract(p.bitboards[Them] & ~enemy_pawns);
  // The snapshots P, M, R and F hold the counts after pawns and occupants, after minors, after
  // rooks, and after queens and kings. Because add and subtract saturate, the order of the steps
  // can change these values.
  const SquareCounter P = c;

  // Each piece set includes the piece's own square, so an own knight cancels the +1 that its
  // occupancy gave its square.
  for (int i = 0; i < own.knights; ++i) c.subtract(own.knight_sq[i] | own.knight[i]);
  for (int i = 0; i < enemy.knights; ++i) c.add(enemy.knight_sq[i] | enemy.knight[i]);
  for (int i = 0; i < own.bishops; ++i) c.subtract(own.bishop_sq[i] | own.bishop[i]);
  for (int i = 0; i < enemy.bishops; ++i) c.add(enemy.bishop_sq[i] | enemy.bishop[i]);
  const SquareCounter M = c;
  for (int i = 0; i < own.rooks; ++i) c.subtract(own.rook_sq[i] | own.rook[i]);
  for (int i = 0; i < enemy.rooks; ++i) c.add(enemy.rook_sq[i] | enemy.rook[i]);
  const SquareCounter R = c;
  for (int i = 0; i < enemy.queens; ++i) c.add(enemy.queen_sq[i] | enemy.queen[i]);
  for (int i = 0; i < own.queens; ++i) c.subtract(own.queen_sq[i] | own.queen[i]);
  c.subtract(own.king_sq | own.king);
  c.add(enemy.king_sq | enemy.king);
  const SquareCounter F = c;

  // Example: an own knight with no other piece near it, attacked by an enemy bishop, gives P = 5
  // (4 plus its occupancy), M = 5 (its own square -1, the bishop +1), R = 5 and F = 5, so its
  // square is losing. An own king defending it brings F down to 4 and clears the bit.
  const uint64_t losing =
      P.at_least_4() &
      (P.at_least_6() |
       ((M.at_least_4() | (M.equals_3() & P.odd())) &
        (M.at_least_6() | R.at_least_6() | (R.at_least_4() & F.at_least_5()))));
  // by_pawn, by_minor and by_rook widen the set of enemy attackers one step at a time for the
  // tests by piece value below.
  const uint64_t by_pawn = enemy.pawns_left | enemy.pawns_right;
  const uint64_t by_minor = by_pawn | enemy.knight_union | enemy.bishop_union;
  const uint64_t by_rook = by_minor | enemy.rook_union;
  const uint64_t own_rooks_queens = p.bitboards[WHITE_ROOK + Us] | p.bitboards[WHITE_QUEEN + Us];
  // A piece counts as threatened when its square is losing. It also counts when it is a non-pawn,
  // non-king piece attacked by an enemy pawn, a rook or queen attacked by a pawn or minor, or a
  // queen attacked by any of those or by a rook.
  const uint64_t threatened = (own_pieces & losing) |
                              (own_pieces & ~own_pawns & ~p.bitboards[WHITE_KING + Us] & by_pawn) |
                              (own_rooks_queens & by_minor) |
                              (p.bitboards[WHITE_QUEEN + Us] & by_rook);
  // Only the threatened field of the side to move is written; the other field keeps whatever the
  // record already held.
  if (Us == WHITE) ply->threatened_w = threatened;
  else ply->threatened_b = threatened;
}

}  // namespace

// These give callers outside this file plain entry points, one per colour.
void fill_attack_maps_w(PlyRecord *ply) { fill_attack_maps<WHITE>(ply); }
void fill_attack_maps_b(PlyRecord *ply) { fill_attack_maps<BLACK>(ply); }
bool attacks_any_of_w(uint64_t squares) { return attacks_any_of<WHITE>(squares); }
bool attacks_any_of_b(uint64_t squares) { return attacks_any_of<BLACK>(squares); }
void fill_threat_maps_w(PlyRecord *ply) { fill_threat_maps<WHITE>(ply); }
void fill_threat_maps_b(PlyRecord *ply) { fill_threat_maps<BLACK>(ply); }
