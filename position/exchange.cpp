#include "position/exchange.h"

#include "position/attacks.h"
#include "position/position.h"

namespace {

constexpr int U = SEE_UNIT;

struct ExchangeSets {
  uint64_t occ, diagonal, straight;  // first pieces on the diagonals and lines from the square
  int square;
  void recompute_diagonal() { diagonal = bishop_attacks(square, occ) & occ; }
  void recompute_straight() { straight = rook_attacks(square, occ) & occ; }
  // A slider leaves the occupancy; the set(s) that held it are looked up again.
  void remove_slider(uint64_t bit) {
    bool was_diagonal = diagonal & bit, was_straight = straight & bit;
    occ &= ~bit;
    if (was_diagonal) recompute_diagonal();
    if (was_straight) recompute_straight();
  }
};

inline uint64_t lowest_bit(uint64_t set) { return set & (0 - set); }

// Has the enemy of Us any capture on the square? `near` holds the enemy pawns and knights that
// reach it, `kings` the king's squares around it.
template <int Us> bool enemy_captures(int s, uint64_t occupancy, uint64_t allowed, uint64_t near, uint64_t kings) {
  constexpr int Them = Us ^ 1;
  const uint64_t *b = position.bitboards;
  if ((near & allowed) || (kings & b[WHITE_KING + Them])) return true;
  const uint64_t queens = b[WHITE_QUEEN + Them];
  if (bishop_attacks(s, occupancy) & occupancy & (b[WHITE_BISHOP + Them] | queens) & allowed) return true;
  return (rook_attacks(s, occupancy) & occupancy & (b[WHITE_ROOK + Them] | queens) & allowed) != 0;
}

// Us owns the piece on the square, Them captures. Enemy values: P 2, N 6, B 7, R 10, Q 20, K 58;
// own recaptures: P 2 (20 for a first promoting recapture), N 6, B 6, R 10, Q 20, K 62.
// The whole exchange played out, for the gates that the cheap tests of see_gate leave open. Kept
// out of line, so that those tests run without the register saves of this loop.
template <int Us, bool Strict>
[[gnu::noinline]] int play_out(int s, uint64_t occupancy, uint64_t allowed, int v, int pawn_gain) {
  constexpr int Them = Us ^ 1;
  const Position &p = position;
  auto own = [&](int white_code) { return p.bitboards[white_code + Us]; };
  auto enemy = [&](int white_code) { return p.bitboards[white_code + Them]; };
  uint64_t enemy_pawns = (Us == WHITE ? pawn_attacks_w[s] : pawn_attacks_b[s]) & enemy(WHITE_PAWN);
  uint64_t own_pawns = (Us == WHITE ? pawn_attacks_b[s] : pawn_attacks_w[s]) & own(WHITE_PAWN);
  uint64_t knights = knight_attacks[s] & occupancy;
  uint64_t kings = king_attacks[s];

  ExchangeSets sets{occupancy, 0, 0, s};
  sets.recompute_diagonal();
  sets.recompute_straight();
  if (v == 12 * U && (sets.straight & (own(WHITE_ROOK) | own(WHITE_QUEEN)))) v -= 2 * U;

  for (;;) {
    // The enemy captures with its cheapest allowed piece.
    uint64_t piece;
    bool king_capture = false;
    if ((piece = enemy_pawns & allowed)) {
      enemy_pawns &= ~lowest_bit(piece);
      v -= 2 * U;
    } else if ((piece = knights & enemy(WHITE_KNIGHT) & allowed)) {
      knights &= ~lowest_bit(piece);
      v -= 6 * U;
    } else if ((piece = sets.diagonal & enemy(WHITE_BISHOP) & allowed)) {
      sets.occ &= ~(sets.diagonal & enemy(WHITE_BISHOP));
      sets.recompute_diagonal();
      v -= 7 * U;
    } else if ((piece = sets.straight & enemy(WHITE_ROOK) & allowed)) {
      sets.remove_slider(lowest_bit(piece));
      v -= 10 * U;
    } else if ((piece = (sets.diagonal | sets.straight) & enemy(WHITE_QUEEN) & allowed)) {
      sets.remove_slider(lowest_bit(piece));
      v -= 20 * U;
    } else if ((piece = kings & enemy(WHITE_KING))) {
      kings &= ~piece;
      v -= 58 * U;
      king_capture = true;
    } else {
      return 1;
    }
    if (Strict && !king_capture ? v >= 0 : v > 0) return 0;

    // The own side recaptures with its cheapest piece, unrestricted.
    if ((piece = own_pawns)) {
      own_pawns &= ~lowest_bit(piece);
      v += pawn_gain;
      pawn_gain = 2 * U;
      sets.occ &= ~lowest_bit(piece);
      sets.recompute_diagonal();
    } else if ((piece = knights & own(WHITE_KNIGHT))) {
      knights &= ~lowest_bit(piece);
      v += 6 * U;
    } else if ((piece = sets.diagonal & own(WHITE_BISHOP))) {
      sets.occ &= ~piece;
      sets.recompute_diagonal();
      v += 6 * U;
    } else if ((piece = sets.straight & own(WHITE_ROOK))) {
      sets.remove_slider(lowest_bit(piece));
      v += 10 * U;
    } else if ((piece = (sets.diagonal | sets.straight) & own(WHITE_QUEEN))) {
      sets.remove_slider(lowest_bit(piece));
      v += 20 * U;
    } else if ((piece = kings & own(WHITE_KING))) {
      if (v < -30 * U) return 1;
      kings &= ~piece;
      v += 62 * U;
    } else {
      return 0;
    }
    if (v <= 0) return 1;
  }
}


template <int Us, bool Strict> int see_gate(int s, uint64_t occupancy, uint64_t allowed, int v) {
  constexpr int Them = Us ^ 1;
  if (v <= 0) return 1;
  const Position &p = position;
  auto own = [&](int white_code) { return p.bitboards[white_code + Us]; };
  auto enemy = [&](int white_code) { return p.bitboards[white_code + Them]; };

  const uint64_t enemy_pawns = (Us == WHITE ? pawn_attacks_w[s] : pawn_attacks_b[s]) & enemy(WHITE_PAWN);
  const uint64_t own_pawns = (Us == WHITE ? pawn_attacks_b[s] : pawn_attacks_w[s]) & own(WHITE_PAWN);
  const uint64_t knights = knight_attacks[s] & occupancy;
  const uint64_t kings = king_attacks[s];
  int pawn_gain = 2 * U;

  const bool last_rank = Us == WHITE ? s >= 56 : s <= 7;
  if (last_rank && own_pawns && p.at(s) == 0) {
    v -= 18 * U;
    pawn_gain = 20 * U;
  }

  // Most answers are known before any slider lookup: the enemy's first capture by a pawn or a
  // knight already wins more than the piece is worth (a stake of 12 loses to either whatever
  // rook stands behind it), or no enemy piece stands anywhere on the square's lines at all.
  if (enemy_pawns & allowed) {
    if (Strict ? v >= 2 * U : v > 2 * U) return 0;
  } else if (knights & enemy(WHITE_KNIGHT) & allowed) {
    if (Strict ? v >= 6 * U : v > 6 * U) return 0;
  } else {
    const uint64_t queens = enemy(WHITE_QUEEN);
    const uint64_t sliders = (bishop_rays[s] & (enemy(WHITE_BISHOP) | queens)) |
                             (rook_rays[s] & (enemy(WHITE_ROOK) | queens));
    if (!(sliders & allowed) && !(kings & enemy(WHITE_KING))) return 1;
  }
  // With nothing of ours that could ever take back, any enemy capture wins the piece.
  const uint64_t own_queens = own(WHITE_QUEEN);
  const uint64_t own_sliders = ((bishop_rays[s] & (own(WHITE_BISHOP) | own_queens)) |
                                (rook_rays[s] & (own(WHITE_ROOK) | own_queens))) & occupancy;
  if (!own_pawns && !own_sliders && !(knights & own(WHITE_KNIGHT)) && !(kings & own(WHITE_KING)))
    return !enemy_captures<Us>(s, occupancy, allowed, enemy_pawns | (knights & enemy(WHITE_KNIGHT)), kings);

  return play_out<Us, Strict>(s, occupancy, allowed, v, pawn_gain);
}

}  // namespace

int see_gate_w(int s, uint64_t occ, uint64_t allowed, int v) { return see_gate<WHITE, false>(s, occ, allowed, v); }
int see_gate_b(int s, uint64_t occ, uint64_t allowed, int v) { return see_gate<BLACK, false>(s, occ, allowed, v); }
int see_gate_strict_w(int s, uint64_t occ, uint64_t allowed, int v) { return see_gate<WHITE, true>(s, occ, allowed, v); }
int see_gate_strict_b(int s, uint64_t occ, uint64_t allowed, int v) { return see_gate<BLACK, true>(s, occ, allowed, v); }
