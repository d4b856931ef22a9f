// Test-only: a slow reference move generator (board walking, every move made and tested for the
// own king, all four promotions), a different algorithm from the engine's generators. Used by
// tools/perft.cpp and by the generator tests as the oracle of the legal move set.
#pragma once

#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"

namespace reference {

constexpr int MAX_MOVES = 256;

inline int code_at(int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;  // off the board
  return word_code(position.at(square_of(file, rank)));
}

inline constexpr int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
inline constexpr int king_steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Is the square attacked by a piece of `colour`? Walks the board from the square outwards.
inline bool attacked_by(int square, int colour) {
  const int f = file_of(square), r = rank_of(square);
  for (auto &s : knight_steps)
    if (code_at(f + s[0], r + s[1]) == WHITE_KNIGHT + colour) return true;
  for (auto &s : king_steps)
    if (code_at(f + s[0], r + s[1]) == WHITE_KING + colour) return true;
  const int pawn_rank = colour == WHITE ? r - 1 : r + 1;
  if (code_at(f - 1, pawn_rank) == WHITE_PAWN + colour || code_at(f + 1, pawn_rank) == WHITE_PAWN + colour)
    return true;
  for (int d = 0; d < 8; ++d) {
    const int df = king_steps[d][0], dr = king_steps[d][1];
    const bool diagonal = df != 0 && dr != 0;
    for (int ff = f + df, rr = r + dr;; ff += df, rr += dr) {
      int c = code_at(ff, rr);
      if (c < 0) break;
      if (c == EMPTY) continue;
      if (c == WHITE_QUEEN + colour || c == (diagonal ? WHITE_BISHOP : WHITE_ROOK) + colour) return true;
      break;
    }
  }
  return false;
}

inline int find_king(int colour) {
  for (int s = 0; s < 64; ++s)
    if (word_code(position.at(s)) == WHITE_KING + colour) return s;
  return -1;
}

// The move word as the engine's parsers with board bits build it.
inline Move word_for(int from, int to) {
  return make_square_move(from, to) | ((position.at(from) & BOARD_MOVER_MASK) ^
         ((position.at(to) ^ MOVE_EMPTY_TARGET) & BOARD_VICTIM_MASK));
}

struct MoveList {
  Move moves[MAX_MOVES];
  int count = 0;
  void add(Move m) {
    if (count < MAX_MOVES) moves[count++] = m;
  }
};

inline void add_pawn_move(MoveList &list, int from, int to, int colour) {
  Move m = word_for(from, to);
  if (rank_of(to) == (colour == WHITE ? 7 : 0)) {
    list.add(m | PROMOTION_BITS_QUEEN);
    list.add(m | PROMOTION_BITS_ROOK);
    list.add(m | PROMOTION_BITS_BISHOP);
    list.add(m | PROMOTION_BITS_KNIGHT);
  } else {
    list.add(m);
  }
}

inline void pseudo_legal_moves(MoveList &list, int colour) {
  const int up = colour == WHITE ? 1 : -1;
  for (int from = 0; from < 64; ++from) {
    const int code = word_code(position.at(from));
    if (code == EMPTY || (code & 1) != colour) continue;
    const int f = file_of(from), r = rank_of(from), kind = code & ~1;
    auto target_ok = [&](int c) { return c == EMPTY || (c > 0 && (c & 1) != colour && (c & ~1) != WHITE_KING); };
    if (kind == WHITE_PAWN) {
      if (code_at(f, r + up) == EMPTY) {
        add_pawn_move(list, from, square_of(f, r + up), colour);
        if (r == (colour == WHITE ? 1 : 6) && code_at(f, r + 2 * up) == EMPTY)
          list.add(word_for(from, square_of(f, r + 2 * up)));
      }
      for (int df = -1; df <= 1; df += 2) {
        int c = code_at(f + df, r + up);
        if (c <= 0) {
          int to = c == EMPTY ? square_of(f + df, r + up) : -1;
          if (to > 0 && position.ep_square == to) list.add(word_for(from, to) | MOVE_EN_PASSANT);
          continue;
        }
        if ((c & 1) != colour && (c & ~1) != WHITE_KING) add_pawn_move(list, from, square_of(f + df, r + up), colour);
      }
    } else if (kind == WHITE_KNIGHT || kind == WHITE_KING) {
      const int(*steps)[2] = kind == WHITE_KNIGHT ? knight_steps : king_steps;
      for (int i = 0; i < 8; ++i) {
        int c = code_at(f + steps[i][0], r + steps[i][1]);
        if (c >= 0 && target_ok(c)) list.add(word_for(from, square_of(f + steps[i][0], r + steps[i][1])));
      }
    } else {
      for (int d = 0; d < 8; ++d) {
        const int df = king_steps[d][0], dr = king_steps[d][1];
        const bool diagonal = df != 0 && dr != 0;
        if (kind == WHITE_BISHOP && !diagonal) continue;
        if (kind == WHITE_ROOK && diagonal) continue;
        for (int ff = f + df, rr = r + dr;; ff += df, rr += dr) {
          int c = code_at(ff, rr);
          if (c < 0) break;
          if (target_ok(c)) list.add(word_for(from, square_of(ff, rr)));
          if (c != EMPTY) break;
        }
      }
    }
  }
  // Castling: the right, the rook, empty squares between, and no attacked square on the king's way.
  const int base = colour == WHITE ? 0 : 56;
  const int enemy = colour ^ 1;
  const int king_side = colour == WHITE ? CASTLE_WK : CASTLE_BK;
  const int queen_side = colour == WHITE ? CASTLE_WQ : CASTLE_BQ;
  if (word_code(position.at(base + 4)) == WHITE_KING + colour && !attacked_by(base + 4, enemy)) {
    if ((position.castling & king_side) && word_code(position.at(base + 7)) == WHITE_ROOK + colour &&
        !position.at(base + 5) && !position.at(base + 6) && !attacked_by(base + 5, enemy) &&
        !attacked_by(base + 6, enemy))
      list.add(word_for(base + 4, base + 6));
    if ((position.castling & queen_side) && word_code(position.at(base)) == WHITE_ROOK + colour &&
        !position.at(base + 1) && !position.at(base + 2) && !position.at(base + 3) &&
        !attacked_by(base + 3, enemy) && !attacked_by(base + 2, enemy))
      list.add(word_for(base + 4, base + 2));
  }
}

// Legal moves of the side: each pseudo-legal move is made and kept when the own king is safe.
// `after_unmake(m)` runs after each trial move has been taken back (perft checks the restore).
template <int Us, typename AfterUnmake>
int legal_moves(MoveList &list, AfterUnmake after_unmake) {
  MoveList pseudo;
  pseudo_legal_moves(pseudo, Us);
  list.count = 0;
  for (int i = 0; i < pseudo.count; ++i) {
    UndoRecord undo;
    make_move<Us>(pseudo.moves[i], &undo);
    bool legal = !attacked_by(find_king(Us), Us ^ 1);
    unmake_move<Us>(pseudo.moves[i], &undo);
    after_unmake(pseudo.moves[i]);
    if (legal) list.add(pseudo.moves[i]);
  }
  return list.count;
}

}  // namespace reference
