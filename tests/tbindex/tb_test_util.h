// Helpers of the tablebase index tests: square lists from short texts, table lookup by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebase/tb_registry.h"

// "Kc2 Pe5 Qd1" -> squares in the slots of their kinds; unused slots hold a square no function
// may read (so that a function reading them shows up as a wrong index).
inline TbSquareList tb_list(const char* text) {
  TbSquareList list;
  for (int& s : list.square) s = 63;
  int next[6] = {TB_SLOT_PAWN, TB_SLOT_KNIGHT, TB_SLOT_BISHOP, TB_SLOT_ROOK, TB_SLOT_QUEEN, TB_SLOT_KING};
  const char* letters = "PNBRQK";
  for (const char* c = text; *c;) {
    if (*c == ' ') {
      ++c;
      continue;
    }
    int kind = int(strchr(letters, *c) - letters);
    int square = (c[1] - 'a') + 8 * (c[2] - '1');
    list.square[next[kind]++] = square;
    c += 3;
  }
  return list;
}

inline int tb_square(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

inline const TbDescriptor& tb_table(const std::string& name) {
  for (const TbDescriptor& d : tb_descriptors)
    if (name == d.name) return d;
  static TbDescriptor none{};
  ADD_FAILURE() << "no table " << name;
  return none;
}
