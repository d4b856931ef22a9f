// tbgen DIR: computes distance to mate for the three-piece tables (kqk, krk, kbk, knk, kpk) by
// retrograde analysis and writes them as plain table files DIR/NAME.nbw and DIR/NAME.nbb, each
// entry at the number the engine's index function gives its position.
//
// It has its own move rules (a king and one white piece against the black king), so that the
// tables test the engine's index functions and probe instead of sharing their mistakes. Two
// positions the index functions give one number must have the same value: a difference is
// reported and fails the run.
//
// Stored bytes, from the side to move: 0 a draw; 127 - n a win with mate in n moves; m - 126
// mated after m moves (-126 mated now); 127 at numbers no legal position has.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tablebase/tb_enum.h"
#include "tablebase/tb_registry.h"

namespace {

enum Piece { QUEEN, ROOK, BISHOP, KNIGHT, PAWN };
constexpr int kSquares = 64;
constexpr int kNodes = 2 * kSquares * kSquares * kSquares;  // side to move, white king, piece, black king
constexpr int16_t kUnknown = INT16_MIN;
constexpr int16_t kIllegal = INT16_MIN + 1;

// Values of a table from the side to move: +p mate after p plies (p odd), -(p + 1) mated after p
// plies (p even, -1 mated now), 0 a draw.
using Table = std::vector<int16_t>;

int node_of(int stm, int wk, int piece, int bk) { return ((stm * 64 + wk) * 64 + piece) * 64 + bk; }
int file_of(int s) { return s & 7; }
int rank_of(int s) { return s >> 3; }
bool adjacent(int a, int b) { return std::max(abs(file_of(a) - file_of(b)), abs(rank_of(a) - rank_of(b))) <= 1; }

// Empty-board attacks of each piece (the king's as QUEEN steps of one square are `king_moves`)
// and the squares strictly between two squares on one line.
struct Rays {
  uint64_t reach[5][64] = {};
  uint64_t king_moves[64] = {};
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
        if (on_board(f + dirs[d][0], r + dirs[d][1])) king_moves[from] |= 1ull << ((r + dirs[d][1]) * 8 + f + dirs[d][0]);
        if (on_board(f + jumps[d][0], r + jumps[d][1])) reach[KNIGHT][from] |= 1ull << ((r + jumps[d][1]) * 8 + f + jumps[d][0]);
        for (int ff = f + dirs[d][0], rr = r + dirs[d][1]; on_board(ff, rr); ff += dirs[d][0], rr += dirs[d][1]) {
          const int to = rr * 8 + ff;
          reach[QUEEN][from] |= 1ull << to;
          reach[diagonal ? BISHOP : ROOK][from] |= 1ull << to;
          between[from][to] = passed;
          passed |= 1ull << to;
        }
      }
      if (r < 7 && f > 0) reach[PAWN][from] |= 1ull << (from + 7);
      if (r < 7 && f < 7) reach[PAWN][from] |= 1ull << (from + 9);
    }
  }
};
const Rays rays;

// Does a piece on `from` attack `target`? Only the white king can stand between (the black king
// never blocks: the attack runs on through the square it leaves).
bool attacked_by_piece(Piece p, int from, int target, int wk) {
  return (rays.reach[p][from] >> target & 1) && !(rays.between[from][target] >> wk & 1);
}

bool legal(int stm, int wk, int piece, int bk, Piece p) {
  if (wk == piece || wk == bk || piece == bk || adjacent(wk, bk)) return false;
  if (p == PAWN && (rank_of(piece) == 0 || rank_of(piece) == 7)) return false;
  // White to move: Black must not stand in check.
  return !(stm == 0 && attacked_by_piece(p, piece, bk, wk));
}

struct Generator {
  Piece piece;
  const Table *promoted[4] = {};  // queen, rook, bishop, knight tables for pawn promotions
  Table value;
  std::vector<int> child_start, children, parent_start, parents;
  std::vector<int> counter;

  // Internal children of a node; external results (captures, promotions) go to `external`
  // as values from the child's side to move.
  void moves(int node, std::vector<int> &out, std::vector<int> &external) const {
    const int bk = node & 63, sq = (node >> 6) & 63, wk = (node >> 12) & 63, stm = node >> 18;
    out.clear();
    external.clear();
    if (stm == 1) {
      for (uint64_t set = rays.king_moves[bk]; set; set &= set - 1) {
        const int to = __builtin_ctzll(set);
        if (adjacent(to, wk)) continue;
        if (to == sq) {
          if (!adjacent(sq, wk)) external.push_back(0);  // the last white piece taken: a draw
          continue;
        }
        if (attacked_by_piece(piece, sq, to, wk)) continue;
        out.push_back(node_of(0, wk, sq, to));
      }
      return;
    }
    for (uint64_t set = rays.king_moves[wk]; set; set &= set - 1) {
      const int to = __builtin_ctzll(set);
      if (to != sq && !adjacent(to, bk)) out.push_back(node_of(1, to, sq, bk));
    }
    if (piece != PAWN) {
      for (uint64_t set = rays.reach[piece][sq]; set; set &= set - 1) {
        const int to = __builtin_ctzll(set);
        if (to != wk && to != bk && attacked_by_piece(piece, sq, to, wk)) out.push_back(node_of(1, wk, to, bk));
      }
      return;
    }
    const int one = sq + 8;
    if (one == wk || one == bk) return;
    if (rank_of(one) == 7) {
      for (int t = 0; t < 4; t++) external.push_back((*promoted[t])[node_of(1, wk, one, bk)]);
      return;
    }
    out.push_back(node_of(1, wk, one, bk));
    if (rank_of(sq) == 1 && sq + 16 != wk && sq + 16 != bk) out.push_back(node_of(1, wk, sq + 16, bk));
  }

  bool in_check(int node) const {
    const int bk = node & 63, sq = (node >> 6) & 63, wk = (node >> 12) & 63;
    return (node >> 18) == 1 && attacked_by_piece(piece, sq, bk, wk);
  }

  void solve() {
    value.assign(kNodes, kUnknown);
    child_start.assign(kNodes + 1, 0);
    counter.assign(kNodes, 0);
    std::vector<int> external_loss(kNodes, 0);  // longest loss the external results allow
    std::vector<std::vector<int>> buckets(300);
    std::vector<int> out, external;
    // Children of every legal node, and what the external results decide at once.
    for (int node = 0; node < kNodes; node++) {
      child_start[node] = int(children.size());
      const int bk = node & 63, sq = (node >> 6) & 63, wk = (node >> 12) & 63, stm = node >> 18;
      if (!legal(stm, wk, sq, bk, piece)) {
        value[node] = kIllegal;
        continue;
      }
      moves(node, out, external);
      children.insert(children.end(), out.begin(), out.end());
      counter[node] = int(out.size() + external.size());
      int best_win = 0;
      for (int v : external) {
        if (v < 0) best_win = best_win ? std::min(best_win, -v) : -v;  // the opponent is mated
        if (v > 0) {  // the opponent mates
          counter[node]--;
          external_loss[node] = std::max(external_loss[node], v + 1);
        }
      }
      if (best_win) {
        buckets[best_win].push_back(node);
      } else if (out.empty() && external.empty()) {
        buckets[0].push_back(node);  // no move: mated or stalemated
      } else if (counter[node] == 0) {
        buckets[external_loss[node]].push_back(node);
      }
    }
    child_start[kNodes] = int(children.size());
    build_parents();
    for (int level = 0; level < int(buckets.size()) - 1; level++) {
      for (size_t i = 0; i < buckets[level].size(); i++) {
        const int node = buckets[level][i];
        if (value[node] != kUnknown) continue;
        const bool win = level % 2 == 1;
        if (level == 0 && !in_check(node)) {
          value[node] = 0;  // stalemate
          continue;
        }
        value[node] = int16_t(win ? level : -level - 1);
        for (int k = parent_start[node]; k < parent_start[node + 1]; k++) {
          const int parent = parents[k];
          if (value[parent] != kUnknown) continue;
          if (!win) {
            buckets[level + 1].push_back(parent);
          } else if (--counter[parent] == 0) {
            buckets[std::max(level + 1, external_loss[parent])].push_back(parent);
          }
        }
      }
    }
    for (auto &v : value)
      if (v == kUnknown) v = 0;  // neither side forces mate: a draw
  }

  void build_parents() {
    parent_start.assign(kNodes + 1, 0);
    for (int c : children) parent_start[c + 1]++;
    for (int i = 0; i < kNodes; i++) parent_start[i + 1] += parent_start[i];
    parents.assign(children.size(), 0);
    std::vector<int> fill(parent_start.begin(), parent_start.end() - 1);
    for (int node = 0; node < kNodes; node++)
      for (int k = child_start[node]; k < child_start[node + 1]; k++) parents[fill[children[k]]++] = node;
  }
};

// v: +p mate after p plies, -(p + 1) mated after p plies, 0 a draw.
int stored_byte(int16_t v) {
  if (v == 0) return 0;
  if (v > 0) return 127 - (v + 1) / 2;
  return (-v - 1) / 2 - 126;
}

const TbDescriptor *descriptor(const char *name) {
  for (int id = 1; id <= TB_LAST_ID; id++)
    if (!strcmp(tb_descriptors[id].name, name)) return &tb_descriptors[id];
  return nullptr;
}

bool write_table(const std::string &dir, const char *name, Piece piece, const Table &value) {
  const TbDescriptor *d = descriptor(name);
  static const int slot_of[] = {TB_SLOT_QUEEN, TB_SLOT_ROOK, TB_SLOT_BISHOP, TB_SLOT_KNIGHT, TB_SLOT_PAWN};
  bool ok = true;
  for (int stm = 0; stm < 2; stm++) {
    std::vector<int8_t> bytes(d->length[stm], 127);
    std::vector<int16_t> owner(d->length[stm], kUnknown);
    for (int wk = 0; wk < 64; wk++) {
      for (int sq = 0; sq < 64; sq++) {
        for (int bk = 0; bk < 64; bk++) {
          const int16_t v = value[node_of(stm, wk, sq, bk)];
          if (v == kIllegal) continue;
          TbSquareList white{}, black{};
          white.square[TB_SLOT_KING] = wk;
          white.square[slot_of[piece]] = sq;
          black.square[TB_SLOT_KING] = bk;
          const uint64_t index = d->index_fn[stm](&white, &black, TB_NO_EP, 0);
          if (index >= d->length[stm]) {
            fprintf(stderr, "%s side %d: index %llu at or past the length\n", name, stm, (unsigned long long)index);
            ok = false;
            continue;
          }
          const int b = stored_byte(v);
          if (owner[index] != kUnknown && bytes[index] != b) {
            fprintf(stderr, "%s side %d: index %llu holds two values (%d, %d)\n", name, stm,
                    (unsigned long long)index, bytes[index], b);
            ok = false;
          }
          owner[index] = v;
          bytes[index] = int8_t(b);
        }
      }
    }
    const std::string path = dir + "/" + name + (stm == 0 ? ".nbw" : ".nbb");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tbgen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  tb_init_enumerations();
  struct Job {
    const char *name;
    Piece piece;
  } jobs[] = {{"kqk", QUEEN}, {"krk", ROOK}, {"kbk", BISHOP}, {"knk", KNIGHT}, {"kpk", PAWN}};
  Table tables[5];
  bool ok = true;
  for (int j = 0; j < 5; j++) {
    Generator g;
    g.piece = jobs[j].piece;
    for (int t = 0; t < 4; t++) g.promoted[t] = &tables[t];
    g.solve();
    int longest = 0;
    for (int16_t v : g.value)
      if (v > 0 && v != kIllegal) longest = std::max<int>(longest, v);
    printf("%s: longest mate %d moves\n", jobs[j].name, (longest + 1) / 2);
    ok = write_table(dir, jobs[j].name, jobs[j].piece, g.value) && ok;
    tables[j] = std::move(g.value);
  }
  return ok ? 0 : 1;
}
