// Helpers of the position tests: square names, FEN set-up with the message captured, mirrored
// FENs, and the running of the perft tool.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "position/fen.h"
#include "position/position.h"

inline int sq(const char *name) { return square_of(name[0] - 'a', name[1] - '1'); }

inline uint64_t squares(std::initializer_list<const char *> names) {
  uint64_t set = 0;
  for (const char *n : names) set |= square_bit(sq(n));
  return set;
}

// parse_fen with standard output captured; returns what was printed.
inline std::string parse_fen_output(const char *fen, bool *taken = nullptr) {
  testing::internal::CaptureStdout();
  bool ok = parse_fen(fen);
  std::string out = testing::internal::GetCapturedStdout();
  if (taken) *taken = ok;
  return out;
}

inline void set_position(const char *fen) {
  bool taken = false;
  parse_fen_output(fen, &taken);
  ASSERT_TRUE(taken) << fen;
}

inline std::string current_fen() {
  char buf[100];
  board_to_fen(buf);
  return buf;
}

// The colour mirror: board flipped top to bottom, colours, side, castling and en passant swapped.
inline std::string mirror_fen(const std::string &fen) {
  std::string placement, side, castling, ep;
  size_t a = fen.find(' '), b = fen.find(' ', a + 1), c = fen.find(' ', b + 1);
  size_t d = fen.find(' ', c + 1);
  placement = fen.substr(0, a);
  side = fen.substr(a + 1, b - a - 1);
  castling = fen.substr(b + 1, c - b - 1);
  ep = fen.substr(c + 1, d == std::string::npos ? std::string::npos : d - c - 1);
  std::string ranks[8], out;
  size_t start = 0;
  for (int r = 0; r < 8; ++r) {
    size_t slash = placement.find('/', start);
    ranks[r] = placement.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash + 1;
  }
  auto swap_case = [](std::string s) {
    for (char &ch : s) ch = char(isupper(ch) ? tolower(ch) : isalpha(ch) ? toupper(ch) : ch);
    return s;
  };
  for (int r = 7; r >= 0; --r) out += swap_case(ranks[r]) + (r ? "/" : "");
  out += side == "w" ? " b " : " w ";
  std::string rights;
  for (char ch : std::string("KQkq"))
    for (char have : castling)
      if (have == (isupper(ch) ? tolower(ch) : toupper(ch))) rights += ch;
  out += (rights.empty() ? "-" : rights) + " ";
  out += ep == "-" ? "-" : std::string(1, ep[0]) + char('1' + '8' - ep[1]);
  return out;
}

// Runs the perft tool and returns its last line (the leaf count), or "" when it failed.
inline std::string run_perft(const std::string &fen, int depth, const char *extra = "") {
  std::string cmd = std::string(ZELVO_RUN_PREFIX) + " " + ZELVO_TOOLS_DIR + "/perft \"" + fen +
                    "\" " + std::to_string(depth) + " " + extra + " 2>&1";
  FILE *pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "";
  std::string last, line;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) {
    line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) last = line;
  }
  int status = pclose(pipe);
  return status == 0 ? last : "failed: " + last;
}
