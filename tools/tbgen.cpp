// tbgen DIR [NAME... | 4]: computes distance to mate by retrograde analysis and writes each table
// as plain files DIR/NAME.nbw and DIR/NAME.nbb (one file for a table whose two groups are equal),
// each entry at the number the engine's index function gives its position. DIR and the
// directories above it are made where they are missing.
//
// Without names it makes the three-piece tables; "4" makes every four-piece table; names make
// those tables. Tables that a table's captures and promotions lead into are made (and written)
// first. For each table it prints the longest mate of each side to move with a position that has
// it, and the time taken.
//
// It has its own move rules and its own numbering of positions, so that the tables test the
// engine's index functions, probe and move generator instead of sharing their mistakes. Two
// positions the index functions give one number must have the same value: a difference is
// reported and fails the run.
//
// Stored bytes, from the side to move: 0 a draw; 127 - n a win with mate in n moves; m - 126
// mated after m moves (-126 mated now); 127 at numbers no legal position has.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tablebase/tb_enum.h"
#include "tablebase/tb_registry.h"
#include "tools/tool_files.h"

namespace {

enum Kind { KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN };
constexpr const char *kLetters = "kqrbnp";
constexpr int kMaxMen = 4;

int file_of(int s) { return s & 7; }
int rank_of(int s) { return s >> 3; }
bool adjacent(int a, int b) { return std::max(abs(file_of(a) - file_of(b)), abs(rank_of(a) - rank_of(b))) <= 1; }

// Empty-board moves of each kind (pawns: their captures, by colour) and the squares strictly
// between two squares on one line.
struct Rays {
  uint64_t reach[6][64] = {};
  uint64_t pawn_captures[2][64] = {};
  uint64_t between[64][64] = {};
  Rays() {
    static const int dirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    auto on_board = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    for (int from = 0; from < 64; from++) {
      const int f = file_of(from), r = rank_of(from);
      for (int d = 0; d < 8; d++) {
        const bool diagonal = d % 2 == 1;
        uint64_t passed = 0;
        if (on_board(f + dirs[d][0], r + dirs[d][1])) reach[KING][from] |= 1ull << ((r + dirs[d][1]) * 8 + f + dirs[d][0]);
        if (on_board(f + jumps[d][0], r + jumps[d][1])) reach[KNIGHT][from] |= 1ull << ((r + jumps[d][1]) * 8 + f + jumps[d][0]);
        for (int ff = f + dirs[d][0], rr = r + dirs[d][1]; on_board(ff, rr); ff += dirs[d][0], rr += dirs[d][1]) {
          const int to = rr * 8 + ff;
          reach[QUEEN][from] |= 1ull << to;
          reach[diagonal ? BISHOP : ROOK][from] |= 1ull << to;
          between[from][to] = passed;
          passed |= 1ull << to;
        }
      }
      for (int df : {-1, 1}) {
        if (!on_board(f + df, r)) continue;
        if (r < 7) pawn_captures[0][from] |= 1ull << (from + 8 + df);
        if (r > 0) pawn_captures[1][from] |= 1ull << (from - 8 + df);
      }
    }
  }
};
const Rays rays;

struct Man {
  int colour;
  int kind;
};

// A table's men: White's king, Black's king, then White's and Black's other men in name order.
struct Material {
  std::string name;
  std::vector<Man> men;
};

std::string name_of(const std::vector<Man> &men) {
  std::string side[2] = {"k", "k"};
  for (int kind = QUEEN; kind <= PAWN; kind++)
    for (const Man &m : men)
      if (m.kind == kind) side[m.colour] += kLetters[kind];
  return side[0] + side[1];
}

Material material_of(const std::string &name) {
  Material m{name, {{0, KING}, {1, KING}}};
  const size_t second = name.find('k', 1);
  for (size_t i = 1; i < name.size(); i++)
    if (i != second) m.men.push_back({i < second ? 0 : 1, int(strchr(kLetters, name[i]) - kLetters)});
  return m;
}

bool has_pawn_of(const Material &m, int colour) {
  for (const Man &man : m.men)
    if (man.kind == PAWN && man.colour == colour) return true;
  return false;
}

// Values from the side to move: +p mate after p plies (p odd), -(p + 1) mated after p plies (p
// even, -1 mated now), 0 a draw.
constexpr int16_t kUnknown = INT16_MIN;
constexpr int16_t kIllegal = INT16_MIN + 1;
constexpr int8_t kNoPosition = 127;

int stored_byte(int16_t v) {
  if (v == 0) return 0;
  if (v > 0) return 127 - (v + 1) / 2;
  return (-v - 1) / 2 - 126;
}

int16_t value_of_byte(int b) {
  if (b == 0) return 0;
  if (b > 0) return int16_t(2 * (127 - b) - 1);
  return int16_t(-(2 * (b + 126)) - 1);
}

// A position of one table: side to move, the men's squares (-1 for a man taken off), and whether
// the side to move may capture en passant (the last move was a double step beside its pawn).
struct Board {
  int n;
  int stm;
  int ep;
  int sq[kMaxMen];
};

// Node numbers of one table. Positions are taken to one member of their class under the board's
// symmetries (the file mirror with pawns; also the rank mirror and the diagonal without): White's
// king on files a-d, or in the triangle a1-d1-d4, and where White's king stands on the diagonal
// the smaller number of a position and its mirror image. Then White's king's place, six bits per
// other man's square, the side to move and the en-passant flag.
struct Layout {
  int n = 0;
  bool pawnless = false;
  bool has_ep = false;
  int king_places = 0;
  int place_of[64] = {};
  int square_of[32] = {};

  Layout() = default;
  Layout(int men, bool no_pawns, bool ep) : n(men), pawnless(no_pawns), has_ep(ep) {
    for (int s = 0; s < 64; s++) {
      const bool kept = pawnless ? file_of(s) <= 3 && rank_of(s) <= file_of(s) : file_of(s) <= 3;
      place_of[s] = kept ? king_places : -1;
      if (kept) square_of[king_places++] = s;
    }
  }

  uint32_t node_count() const { return uint32_t(king_places) << (6 * (n - 1) + (has_ep ? 2 : 1)); }
  uint32_t positions_per_side() const { return uint32_t(king_places) << (6 * (n - 1)); }

  uint32_t pack(const Board &b) const {
    uint32_t code = 0;
    for (int i = n - 1; i >= 1; i--) code = code << 6 | uint32_t(b.sq[i]);
    return ((uint32_t(b.ep) * 2 + uint32_t(b.stm)) * king_places + uint32_t(place_of[b.sq[0]])) << (6 * (n - 1)) | code;
  }

  uint32_t node_of(Board b) const {
    const int k = b.sq[0];
    const int flip = pawnless ? (file_of(k) >= 4 ? 7 : 0) + (rank_of(k) >= 4 ? 56 : 0) : file_of(k) >= 4 ? 7 : 0;
    for (int i = 0; i < n; i++) b.sq[i] ^= flip;
    if (!pawnless) return pack(b);
    auto transpose = [&](Board &t) {
      for (int i = 0; i < n; i++) t.sq[i] = 8 * file_of(t.sq[i]) + rank_of(t.sq[i]);
    };
    if (rank_of(b.sq[0]) > file_of(b.sq[0])) transpose(b);
    if (rank_of(b.sq[0]) != file_of(b.sq[0])) return pack(b);
    Board t = b;
    transpose(t);
    return std::min(pack(b), pack(t));
  }

  Board board_of(uint32_t node) const {
    Board b{n, 0, 0, {}};
    for (int i = 1; i < n; i++, node >>= 6) b.sq[i] = int(node & 63);
    b.sq[0] = square_of[node % uint32_t(king_places)];
    node /= uint32_t(king_places);
    b.stm = int(node & 1);
    b.ep = int(node >> 1);
    return b;
  }

  // Is the node the one its position's class is numbered by?
  bool canonical(uint32_t node) const { return node_of(board_of(node)) == node; }
};

struct Table {
  Material material;
  Layout layout;
  std::vector<int8_t> bytes;  // stored byte of every node, kNoPosition where there is none
};

std::map<std::string, std::unique_ptr<Table>> tables;

// Where a capture or promotion leads: the table, whether its colours are the exchanged ones, and
// for each of its men the man of this table (or the promoting pawn) whose square it takes.
struct Link {
  const Table *table = nullptr;  // null: only the kings remain, a draw
  bool swap = false;
  int from[kMaxMen] = {};
};

class Solver {
 public:
  explicit Solver(const Material &m) : m_(m), n_(int(m.men.size())) {
    has_ep_ = has_pawn_of(m, 0) && has_pawn_of(m, 1);
    layout_ = Layout(n_, !has_pawn_of(m, 0) && !has_pawn_of(m, 1), has_ep_);
    node_count_ = layout_.node_count();
  }

  std::unique_ptr<Table> solve();

 private:
  const Material &m_;
  int n_;
  bool has_ep_;
  uint32_t node_count_;
  Layout layout_;
  std::vector<int16_t> value_;
  std::vector<uint8_t> counter_, external_loss_;
  std::vector<std::vector<uint32_t>> levels_;
  Link links_[kMaxMen + 1][kMaxMen + 1][6];
  bool linked_[kMaxMen + 1][kMaxMen + 1][6] = {};

  uint64_t occupancy(const Board &b) const {
    uint64_t occ = 0;
    for (int i = 0; i < n_; i++)
      if (b.sq[i] >= 0) occ |= 1ull << b.sq[i];
    return occ;
  }

  bool attacks(int i, const Board &b, int target, uint64_t occ) const {
    const Man &man = m_.men[i];
    const int from = b.sq[i];
    if (from < 0) return false;
    if (man.kind == PAWN) return rays.pawn_captures[man.colour][from] >> target & 1;
    return (rays.reach[man.kind][from] >> target & 1) && !(rays.between[from][target] & occ);
  }

  bool in_check(const Board &b, int colour) const {
    const uint64_t occ = occupancy(b);
    for (int i = 0; i < n_; i++)
      if (m_.men[i].colour != colour && attacks(i, b, b.sq[colour], occ)) return true;
    return false;
  }

  bool legal(const Board &b) const {
    for (int i = 0; i < n_; i++) {
      for (int j = 0; j < i; j++)
        if (b.sq[i] == b.sq[j]) return false;
      if (m_.men[i].kind == PAWN && (rank_of(b.sq[i]) == 0 || rank_of(b.sq[i]) == 7)) return false;
    }
    return !adjacent(b.sq[0], b.sq[1]) && !in_check(b, b.stm ^ 1);
  }

  static int forward(int colour) { return colour == 0 ? 8 : -8; }

  // The square passed over when the side to move could capture en passant in this placement (a
  // pawn of the other side on its fourth rank with the two squares behind it empty and a pawn of
  // the side to move beside it), else -1.
  int ep_square(const Board &b) const {
    if (!has_ep_) return -1;
    const uint64_t occ = occupancy(b);
    const int them = b.stm ^ 1;
    for (int i = 2; i < n_; i++) {
      if (m_.men[i].kind != PAWN || m_.men[i].colour != them) continue;
      const int s = b.sq[i];
      if (rank_of(s) != (them == 0 ? 3 : 4)) continue;
      const int passed = s - forward(them), origin = passed - forward(them);
      if (occ >> passed & 1 || occ >> origin & 1) continue;
      for (int j = 2; j < n_; j++)
        if (m_.men[j].kind == PAWN && m_.men[j].colour == b.stm && rank_of(b.sq[j]) == rank_of(s) &&
            abs(b.sq[j] - s) == 1)
          return passed;
    }
    return -1;
  }

  // taken: the man a capture takes off, or -1; promoted: the promoting pawn, or -1.
  const Link &link(int taken, int promoted, int kind) {
    Link &l = links_[taken + 1][promoted + 1][kind];
    if (linked_[taken + 1][promoted + 1][kind]) return l;
    linked_[taken + 1][promoted + 1][kind] = true;
    std::vector<Man> men;
    std::vector<int> from;
    for (int i = 0; i < n_; i++) {
      if (i == taken) continue;
      men.push_back(i == promoted ? Man{m_.men[i].colour, kind} : m_.men[i]);
      from.push_back(i);
    }
    if (men.size() > 2) {
      std::string name = name_of(men);
      if (!tables.count(name)) {
        for (Man &man : men) man.colour ^= 1;
        std::swap(men[0], men[1]);
        std::swap(from[0], from[1]);
        name = name_of(men);
        l.swap = true;
      }
      l.table = tables.at(name).get();
      // Each man of the table takes the first unused man of this list with its colour and kind.
      std::vector<bool> used(men.size(), false);
      const auto &target = l.table->material.men;
      for (size_t t = 0; t < target.size(); t++) {
        for (size_t k = 0; k < men.size(); k++) {
          if (used[k] || men[k].colour != target[t].colour || men[k].kind != target[t].kind) continue;
          used[k] = true;
          l.from[t] = from[k];
          break;
        }
      }
    }
    return l;
  }

  // Value (from its side to move) of the position after a capture or promotion, b being that
  // position with this table's men.
  int16_t linked_value(const Link &l, const Board &b) const {
    if (!l.table) return 0;
    Board t{int(l.table->material.men.size()), b.stm ^ int(l.swap), 0, {}};
    for (int k = 0; k < t.n; k++) t.sq[k] = b.sq[l.from[k]] ^ (l.swap ? 56 : 0);
    const int8_t byte = l.table->bytes[l.table->layout.node_of(t)];
    if (byte == kNoPosition) {
      fprintf(stderr, "%s: a move leads to no position of %s\n", m_.name.c_str(), l.table->material.name.c_str());
      exit(1);
    }
    return value_of_byte(byte);
  }

  // Calls inside(child node) for each move into this table and outside(value) for each move out
  // of it, in legal positions only.
  template <class Inside, class Outside>
  void moves(const Board &b, Inside inside, Outside outside) {
    const uint64_t occ = occupancy(b);
    const int us = b.stm;
    // c: the board after the move, the taken man already off it.
    auto finish = [&](Board c, int taken, int promoted, int kind) {
      if (in_check(c, us)) return;
      c.stm ^= 1;
      c.ep = 0;
      if (taken < 0 && promoted < 0) {
        inside(layout_.node_of(c));
      } else {
        outside(linked_value(link(taken, promoted, kind), c));
      }
    };
    auto man_at = [&](int s) {
      for (int j = 0; j < n_; j++)
        if (b.sq[j] == s) return j;
      return -1;
    };
    for (int i = 0; i < n_; i++) {
      const Man &man = m_.men[i];
      if (man.colour != us) continue;
      const int from = b.sq[i];
      if (man.kind != PAWN) {
        for (uint64_t set = rays.reach[man.kind][from]; set; set &= set - 1) {
          const int to = __builtin_ctzll(set);
          if (rays.between[from][to] & occ) continue;
          const int j = man_at(to);
          if (j >= 0 && m_.men[j].colour == us) continue;
          Board c = b;
          c.sq[i] = to;
          if (j >= 0) c.sq[j] = -1;
          finish(c, j, -1, 0);
        }
        continue;
      }
      auto step = [&](int to, int j) {
        Board c = b;
        c.sq[i] = to;
        if (j >= 0) c.sq[j] = -1;
        if (rank_of(to) == 0 || rank_of(to) == 7) {
          for (int kind = QUEEN; kind <= KNIGHT; kind++) finish(c, j, i, kind);
        } else {
          finish(c, j, -1, 0);
        }
      };
      for (uint64_t set = rays.pawn_captures[us][from]; set; set &= set - 1) {
        const int to = __builtin_ctzll(set);
        const int j = man_at(to);
        if (j >= 0 && m_.men[j].colour != us) step(to, j);
      }
      const int one = from + forward(us);
      if (occ >> one & 1) continue;
      step(one, -1);
      const int two = one + forward(us);
      if (rank_of(from) == (us == 0 ? 1 : 6) && !(occ >> two & 1)) {
        Board c = b;
        c.sq[i] = two;
        if (in_check(c, us)) continue;
        c.stm ^= 1;
        c.ep = ep_square(c) >= 0;
        inside(layout_.node_of(c));
      }
    }
    if (b.ep) {
      const int passed = ep_square(b), pushed = passed + forward(us ^ 1);
      for (int i = 2; i < n_; i++) {
        if (m_.men[i].kind != PAWN || m_.men[i].colour != us || !(rays.pawn_captures[us][b.sq[i]] >> passed & 1)) continue;
        Board c = b;
        c.sq[i] = passed;
        const int j = man_at(pushed);
        c.sq[j] = -1;
        finish(c, j, -1, 0);
      }
    }
  }

  // Calls visit(parent node) for each position whose side to move can reach this one by a move
  // inside the table.
  template <class Visit>
  void unmoves(const Board &b, Visit visit) const {
    const uint64_t occ = occupancy(b);
    const int them = b.stm ^ 1;
    auto yield = [&](Board p) {
      p.stm = them;
      p.ep = 0;
      if (!legal(p)) return;
      visit(layout_.node_of(p));
      if (ep_square(p) >= 0) {
        p.ep = 1;
        visit(layout_.node_of(p));
      }
    };
    for (int i = 0; i < n_; i++) {
      const Man &man = m_.men[i];
      if (man.colour != them) continue;
      const int at = b.sq[i];
      if (man.kind == PAWN) {
        const int back = at - forward(them);
        if (occ >> back & 1) continue;
        if (!b.ep && rank_of(back) != 0 && rank_of(back) != 7) {
          Board p = b;
          p.sq[i] = back;
          yield(p);
        }
        // A double step: its position is the en-passant one when a capture is possible there.
        const int origin = back - forward(them);
        if (rank_of(at) == (them == 0 ? 3 : 4) && !(occ >> origin & 1) && b.ep == (ep_square(b) == back)) {
          Board p = b;
          p.sq[i] = origin;
          yield(p);
        }
        continue;
      }
      if (b.ep) continue;
      for (uint64_t set = rays.reach[man.kind][at]; set; set &= set - 1) {
        const int to = __builtin_ctzll(set);
        if (occ >> to & 1 || rays.between[at][to] & occ) continue;
        Board p = b;
        p.sq[i] = to;
        yield(p);
      }
    }
  }

  void schedule(int level, uint32_t entry) {
    if (level >= int(levels_.size())) levels_.resize(level + 1);
    levels_[level].push_back(entry);
  }

  void start();
  void propagate();
};

constexpr uint32_t kClaimed = 1u << 31;  // a level entry whose node already holds its value

// Every node: legality, its moves into the table counted, the moves out of it scored.
void Solver::start() {
  value_.assign(node_count_, kUnknown);
  counter_.assign(node_count_, 0);
  external_loss_.assign(node_count_, 0);
  levels_.clear();
  for (uint32_t node = 0; node < node_count_; node++) {
    const Board b = layout_.board_of(node);
    if (!layout_.canonical(node) || !legal(b) || (b.ep && ep_square(b) < 0)) {
      value_[node] = kIllegal;
      continue;
    }
    int outside = 0, best_win = 0, longest_loss = 0;
    uint32_t children[256];
    int inside = 0;
    moves(
        b, [&](uint32_t child) { children[inside++] = child; },
        [&](int16_t v) {
          if (v < 0) {
            best_win = best_win ? std::min(best_win, -v) : -v;  // the opponent is mated
          } else if (v > 0) {
            longest_loss = std::max(longest_loss, v + 1);  // the opponent mates
          } else {
            outside++;  // a draw: never all moves lose
          }
        });
    // Moves into one class of positions count once, as the class's parents are found once.
    std::sort(children, children + inside);
    inside = int(std::unique(children, children + inside) - children);
    counter_[node] = uint8_t(inside + outside + (best_win ? 1 : 0));
    external_loss_[node] = uint8_t(longest_loss);
    if (best_win) {
      schedule(best_win, node);
    } else if (counter_[node] == 0 && longest_loss == 0) {
      if (in_check(b, b.stm)) {
        schedule(0, node);  // mated
      } else {
        value_[node] = 0;  // stalemate
      }
    } else if (counter_[node] == 0) {
      schedule(longest_loss, node);
    }
  }
}

void Solver::propagate() {
  for (int level = 0; level < int(levels_.size()); level++) {
    const bool win = level % 2 == 1;
    for (size_t k = 0; k < levels_[level].size(); k++) {
      const uint32_t entry = levels_[level][k];
      const uint32_t node = entry & ~kClaimed;
      if (!(entry & kClaimed)) {
        if (value_[node] != kUnknown) continue;
        value_[node] = int16_t(win ? level : -level - 1);
      }
      uint32_t parents[256];
      int count = 0;
      unmoves(layout_.board_of(node), [&](uint32_t parent) { parents[count++] = parent; });
      std::sort(parents, parents + count);
      count = int(std::unique(parents, parents + count) - parents);
      for (int k = 0; k < count; k++) {
        const uint32_t parent = parents[k];
        if (value_[parent] != kUnknown) continue;
        if (!win) {
          value_[parent] = int16_t(level + 1);
          schedule(level + 1, parent | kClaimed);
        } else if (--counter_[parent] == 0) {
          schedule(std::max(level + 1, int(external_loss_[parent])), parent);
        }
      }
    }
    std::vector<uint32_t>().swap(levels_[level]);
  }
}

std::unique_ptr<Table> Solver::solve() {
  start();
  propagate();
  auto t = std::make_unique<Table>();
  t->material = m_;
  t->layout = layout_;
  t->bytes.resize(node_count_);
  for (uint32_t node = 0; node < node_count_; node++) {
    const int16_t v = value_[node];
    t->bytes[node] = v == kIllegal ? kNoPosition : int8_t(stored_byte(v == kUnknown ? 0 : v));
  }
  return t;
}

const TbDescriptor *descriptor(const std::string &name) {
  for (int id = 1; id <= TB_LAST_ID; id++)
    if (name == tb_descriptors[id].name) return &tb_descriptors[id];
  return nullptr;
}

std::string fen_of(const Table &t, const Board &b) {
  char board[64];
  memset(board, 0, sizeof board);
  for (int i = 0; i < b.n; i++) {
    const Man &m = t.material.men[i];
    board[b.sq[i]] = char(m.colour == 0 ? toupper(kLetters[m.kind]) : kLetters[m.kind]);
  }
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = board[rank * 8 + file];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (b.stm ? " b - -" : " w - -");
}

// The longest mate of each side to move, with a position that has it.
void report_longest(const Table &t, double seconds) {
  int longest[2] = {0, 0};
  uint32_t where[2] = {0, 0};
  for (uint32_t node = 0; node < 2 * t.layout.positions_per_side(); node++) {
    const int b = t.bytes[node];
    if (b <= 0 || b == kNoPosition) continue;
    const int stm = int(node / t.layout.positions_per_side());
    if (127 - b > longest[stm]) longest[stm] = 127 - b, where[stm] = node;
  }
  printf("%s:", t.material.name.c_str());
  for (int stm = 0; stm < 2; stm++) {
    printf(" %s to move longest mate %d", stm ? "Black" : "White", longest[stm]);
    if (longest[stm]) printf(" (%s)", fen_of(t, t.layout.board_of(where[stm])).c_str());
    printf(stm ? ";" : ",");
  }
  printf(" %.1f s\n", seconds);
  flush_standard_output();
}

// A square's image under one of the board's symmetries: bit 0 mirrors the files, bit 1 the
// ranks, bit 2 the diagonal a1-h8.
int image_square(int s, int image) {
  s ^= (image & 1 ? 7 : 0) + (image & 2 ? 56 : 0);
  return image & 4 ? 8 * file_of(s) + rank_of(s) : s;
}

// The square passed over by the double step of an en-passant position: behind the pawn of the
// side not to move on its fourth rank.
int passed_square(const Table &t, const Board &b) {
  for (int i = 2; i < b.n; i++)
    if (t.material.men[i].kind == PAWN && t.material.men[i].colour != b.stm && rank_of(b.sq[i]) == (b.stm ? 3 : 4))
      return b.sq[i] + (b.stm ? -8 : 8);
  return TB_NO_EP;
}

// The engine's number of an image of a table position.
uint64_t engine_index(const TbDescriptor *d, const Table &t, const Board &b, int image) {
  static const int slot_of[] = {TB_SLOT_KING, TB_SLOT_QUEEN, TB_SLOT_ROOK, TB_SLOT_BISHOP, TB_SLOT_KNIGHT, TB_SLOT_PAWN};
  TbSquareList lists[2];
  int next[2][6] = {};
  for (int i = 0; i < b.n; i++) {
    const Man &m = t.material.men[i];
    lists[m.colour].square[slot_of[m.kind] + next[m.colour][m.kind]++] = image_square(b.sq[i], image);
  }
  const int ep = b.ep ? image_square(passed_square(t, b), image) : TB_NO_EP;
  return d->index_fn[b.stm](&lists[0], &lists[1], ep, 0);
}

// The bytes of one file of the table: every image of every position (the numbering need not
// join all images of a position). False for an index at or past the length, or two positions
// of one number with different values.
bool fill_file(const TbDescriptor *d, const Table &t, int file_side, std::vector<int8_t> &bytes) {
  const bool symmetric = d->flags & TB_SYMMETRIC;
  bytes.assign(d->length[file_side], kNoPosition);
  std::vector<bool> owned(bytes.size(), false);
  bool ok = true;
  for (uint32_t node = 0; node < t.bytes.size(); node++) {
    const int8_t value = t.bytes[node];
    const Board b = t.layout.board_of(node);
    if (value == kNoPosition || (!symmetric && b.stm != file_side)) continue;
    for (int image = 0; image < (t.layout.pawnless ? 8 : 2); image++) {
      const uint64_t index = engine_index(d, t, b, image);
      const char *fault = index >= bytes.size() ? "at or past the length"
                          : owned[index] && bytes[index] != value ? "holds two values"
                                                                   : nullptr;
      if (fault) {
        fprintf(stderr, "%s side %d: index %llu %s (%s, image %d)\n", d->name, b.stm, (unsigned long long)index,
                fault, fen_of(t, b).c_str(), image);
        ok = false;
        continue;
      }
      owned[index] = true;
      bytes[index] = value;
    }
  }
  return ok;
}

// Writes the table's files, each one tried whatever became of the other; false on a write error
// or a fault of the numbering.
bool write_table(const std::string &dir, const Table &t) {
  const TbDescriptor *d = descriptor(t.material.name);
  bool ok = true;
  for (int file_side = 0; file_side < (d->flags & TB_SYMMETRIC ? 1 : 2); file_side++) {
    std::vector<int8_t> bytes;
    ok = fill_file(d, t, file_side, bytes) && ok;
    const std::string path = dir + "/" + d->name + (file_side == 0 ? ".nbw" : ".nbb");
    ok = write_whole_file("tbgen", path, bytes.data(), bytes.size()) && ok;
  }
  return ok;
}

std::string table_name(std::vector<Man> men) {
  const std::string name = name_of(men);
  if (descriptor(name)) return name;
  for (Man &man : men) man.colour ^= 1;
  return name_of(men);
}

// The tables of three or four men that a table's captures and promotions (and captures that
// promote) can lead into.
std::vector<std::string> linked_tables(const Material &m) {
  std::vector<std::vector<Man>> after;
  auto add_promotions = [&](const std::vector<Man> &men) {
    for (size_t i = 2; i < men.size(); i++) {
      if (men[i].kind != PAWN) continue;
      for (int kind = QUEEN; kind <= KNIGHT; kind++) {
        after.push_back(men);
        after.back()[i].kind = kind;
      }
    }
  };
  add_promotions(m.men);
  for (size_t taken = 2; taken < m.men.size(); taken++) {
    std::vector<Man> men = m.men;
    men.erase(men.begin() + long(taken));
    after.push_back(men);
    add_promotions(men);
  }
  std::vector<std::string> names;
  for (const auto &men : after)
    if (men.size() > 2) names.push_back(table_name(men));
  return names;
}

// Makes the table after every table it leads into, writing each.
bool make_table(const std::string &dir, const std::string &name) {
  if (tables.count(name)) return true;
  const Material m = material_of(name);
  bool ok = true;
  for (const std::string &next : linked_tables(m)) ok = make_table(dir, next) && ok;
  const auto start = std::chrono::steady_clock::now();
  Solver solver(m);
  tables[name] = solver.solve();
  report_longest(*tables[name], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return write_table(dir, *tables[name]) && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tbgen DIR [NAME... | 4]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> names;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "4")) {
      for (int id = TB_LAST_ID_3_MEN + 1; id <= TB_LAST_ID_4_MEN; id++) names.push_back(tb_descriptors[id].name);
    } else if (const TbDescriptor *d = descriptor(argv[i]); d && d->id <= TB_LAST_ID_4_MEN) {
      names.push_back(argv[i]);
    } else {
      fprintf(stderr, "tbgen: no table of three or four men named %s\n", argv[i]);
      return 2;
    }
  }
  if (argc == 2)
    for (int id = 1; id <= TB_LAST_ID_3_MEN; id++) names.push_back(tb_descriptors[id].name);
  remove_temporary_on_termination();
  if (!make_output_directory("tbgen", dir)) return 1;
  tb_init_enumerations();
  bool ok = true;
  for (const std::string &name : names) ok = make_table(dir, name) && ok;
  return standard_output_written("tbgen") && ok ? 0 : 1;
}
