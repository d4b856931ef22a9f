// Test-only: places the pieces of a FEN on the global position's bitboards and sets its
// en-passant square, which is all a tablebase probe reads. Returns the side to move (0 White,
// 1 Black), or -1 for a text that is no FEN board.
#pragma once

#include <cctype>
#include <cstring>

#include "position/position.h"

inline int tb_place_fen(const char *fen) {
  for (auto &b : position.bitboards) b = 0;
  position.ep_square = 0;
  const char *letters = "PpNnBbRrQqKk";  // piece codes 2..13 in this order
  int rank = 7, file = 0;
  const char *c = fen;
  for (; *c && *c != ' '; c++) {
    if (*c == '/') {
      rank--, file = 0;
    } else if (isdigit((unsigned char)*c)) {
      file += *c - '0';
    } else if (const char *p = strchr(letters, *c); p && rank >= 0 && file < 8) {
      const uint64_t bit = 1ull << (rank * 8 + file++);
      position.bitboards[2 + (p - letters)] |= bit;
      position.bitboards[(p - letters) & 1] |= bit;
    } else {
      return -1;
    }
  }
  while (*c == ' ') c++;
  const int side = *c == 'b' ? 1 : 0;
  if (*c) c++;
  while (*c == ' ') c++;
  while (*c && *c != ' ') c++;  // castling rights
  while (*c == ' ') c++;
  if (c[0] >= 'a' && c[0] <= 'h' && c[1] >= '1' && c[1] <= '8') position.ep_square = (c[1] - '1') * 8 + (c[0] - 'a');
  return side;
}
