// Walks every legal placement of a table's men for one side to move and checks what the index
// function gives them: below the side's length, the largest exactly length - 1, the same value for
// the colour-swapped copy, and a shared value only for placements that are symmetric images of
// each other. Legality is the tables' own: distinct squares, pawns on ranks 2 to 7, kings apart,
// the side not to move not in check; with pawns on both sides also every en-passant position
// (a pawn just advanced two squares beside a pawn of the side to move, the squares it crossed
// empty).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tablebase/tb_registry.h"

namespace placement {

struct Man {
  int list;    // 0 first group (moves up the board), 1 second group
  char letter; // 'k', 'p', 'n', 'b', 'r', 'q'
  int slot;    // first slot of its kind in the list
};

inline int slot_of(char letter) {
  switch (letter) {
    case 'p': return TB_SLOT_PAWN;
    case 'n': return TB_SLOT_KNIGHT;
    case 'b': return TB_SLOT_BISHOP;
    case 'r': return TB_SLOT_ROOK;
    case 'q': return TB_SLOT_QUEEN;
    default: return TB_SLOT_KING;
  }
}

inline bool near(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Whether the man on `from` attacks `target`, the board's occupancy given.
inline bool attacks(const Man& man, int from, int target, uint64_t occupied) {
  int df = (target & 7) - (from & 7), dr = (target >> 3) - (from >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  auto ray_clear = [&](int step_f, int step_r) {
    int f = (from & 7) + step_f, r = (from >> 3) + step_r;
    while (f != (target & 7) || r != (target >> 3)) {
      if (occupied & (uint64_t{1} << (8 * r + f))) return false;
      f += step_f;
      r += step_r;
    }
    return true;
  };
  auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  switch (man.letter) {
    case 'p': return adf == 1 && dr == (man.list == 0 ? 1 : -1);
    case 'n': return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 'k': return adf <= 1 && adr <= 1;
    case 'b': return adf == adr && adf > 0 && ray_clear(sign(df), sign(dr));
    case 'r': return (adf == 0) != (adr == 0) && ray_clear(sign(df), sign(dr));
    default:
      return ((adf == adr && adf > 0) || ((adf == 0) != (adr == 0))) && ray_clear(sign(df), sign(dr));
  }
}

// "Kd8 kh8 Pf5 pg5 ep g6": the first group's men in upper case.
inline std::string describe_placement(const std::vector<Man>& men, const int* squares, int ep) {
  std::string text;
  for (size_t i = 0; i < men.size(); ++i) {
    text += men[i].list == 0 ? char(men[i].letter - 32) : men[i].letter;
    text += char('a' + (squares[i] & 7));
    text += char('1' + (squares[i] >> 3));
    text += ' ';
  }
  if (ep != TB_NO_EP) text += std::string("ep ") + char('a' + (ep & 7)) + char('1' + (ep >> 3));
  return text;
}

struct Report {
  uint64_t positions = 0;
  uint64_t max_index = 0;
  bool any = false;
};

class Enumerator {
 public:
  // `king_pairs`: when not empty, only placements with the (mover's king, other king) on one of
  // these pairs of squares.
  Enumerator(const TbDescriptor& table, int side, std::vector<std::pair<int, int>> king_pairs = {})
      : table_(table), side_(side), fn_(table.index_fn[side]), king_pairs_(std::move(king_pairs)) {
    std::string name = table.name;
    size_t second = name.find('k', 1);
    men_.push_back({0, 'k', TB_SLOT_KING});
    men_.push_back({1, 'k', TB_SLOT_KING});
    for (size_t i = 1; i < name.size(); ++i)
      if (i != second) men_.push_back({i < second ? 0 : 1, name[i], slot_of(name[i])});
    pawnless_ = name.find('p') == std::string::npos;
    both_pawns_ = name.find('p') < second && name.find('p', second) != std::string::npos;
    if (table.length[side] <= kDenseLimit) seen_.assign(table.length[side], kNone);
  }

  Report run() {
    if (fn_ == nullptr) {
      ADD_FAILURE() << table_.name << " side " << side_ << " has no index function";
      return report_;
    }
    if (king_pairs_.empty())
      for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) king_pairs_.push_back({a, b});
    for (auto [mover_king, other_king] : king_pairs_) {
      if (mover_king == other_king || near(mover_king, other_king)) continue;
      squares_[side_] = mover_king;
      squares_[1 - side_] = other_king;
      place(2, (uint64_t{1} << mover_king) | (uint64_t{1} << other_king));
      if (failures_ > 5) break;
    }
    check_sparse();
    return report_;
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};
  static constexpr uint64_t kDenseLimit = uint64_t{1} << 23;  // larger tables keep a sorted record

  void place(size_t i, uint64_t occupied) {
    if (failures_ > 5) return;
    if (i == men_.size()) {
      visit(occupied);
      return;
    }
    const Man& man = men_[i];
    bool pawn = man.letter == 'p';
    int lo = pawn ? 8 : 0, hi = pawn ? 55 : 63;
    // Identical men are placed in increasing order: each set of squares once.
    if (i > 2 && men_[i - 1].list == man.list && men_[i - 1].letter == man.letter) lo = std::max(lo, squares_[i - 1] + 1);
    for (int s = lo; s <= hi; ++s) {
      if (occupied & (uint64_t{1} << s)) continue;
      squares_[i] = s;
      place(i + 1, occupied | (uint64_t{1} << s));
    }
  }

  // The side not to move must not be in check.
  bool legal(uint64_t occupied) const {
    int target = squares_[1 - side_];
    for (size_t i = 2; i < men_.size(); ++i)
      if (men_[i].list == side_ && attacks(men_[i], squares_[i], target, occupied)) return false;
    return true;
  }

  void fill_lists(TbSquareList lists[2], int flip) {
    // Unused slots get squares no function may read; identical men alternate their slot order.
    for (int l = 0; l < 2; ++l)
      for (int s = 0; s < 16; ++s) lists[l].square[s] = int((report_.positions * 7 + s * 13) & 63);
    int next[2][16] = {};
    bool reverse = report_.positions & 1;
    for (size_t i = 0; i < men_.size(); ++i) {
      size_t j = i;
      if (reverse && i >= 2) {  // mirror the order inside each run of identical men
        size_t first = i, last = i;
        while (first > 2 && men_[first - 1].list == men_[i].list && men_[first - 1].letter == men_[i].letter) --first;
        while (last + 1 < men_.size() && men_[last + 1].list == men_[i].list && men_[last + 1].letter == men_[i].letter)
          ++last;
        j = first + last - i;
      }
      const Man& man = men_[i];
      lists[man.list].square[man.slot + next[man.list][man.slot]++] = squares_[j] ^ flip;
    }
  }

  uint64_t index_of(int ep, int flip) {
    TbSquareList lists[2];
    fill_lists(lists, flip);
    int list_flip = flip ? 1 : 0;
    return fn_(&lists[0], &lists[1], ep == TB_NO_EP ? ep : ep ^ flip, list_flip);
  }

  bool same_class(uint64_t a, uint64_t b) const { return a == b || class_key(a) == class_key(b); }

  // Shared indices among the placements of a table too large for a dense record.
  void check_sparse() {
    std::sort(sparse_.begin(), sparse_.end());
    for (size_t i = 1; i < sparse_.size() && failures_ <= 5; ++i)
      if (sparse_[i].first == sparse_[i - 1].first && !same_class(sparse_[i].second, sparse_[i - 1].second)) {
        ADD_FAILURE() << table_.name << " side " << side_ << ": index " << sparse_[i].first
                      << " shared by placements that are not images of each other";
        ++failures_;
      }
  }

  // The placement as a number: en-passant square (64 for none), then every man's square.
  uint64_t raw_key(int ep) const {
    uint64_t key = ep == TB_NO_EP ? 64 : uint64_t(ep);
    for (size_t i = 0; i < men_.size(); ++i) key = key * 64 + uint64_t(squares_[i]);
    return key;
  }

  // Key of the class of symmetric images of a raw placement (identical men unordered).
  uint64_t class_key(uint64_t raw) const {
    int squares[8];
    for (size_t i = men_.size(); i-- > 0; raw /= 64) squares[i] = int(raw % 64);
    int ep = int(raw);
    uint64_t best = kNone;
    int transforms = pawnless_ ? 8 : 2;
    for (int t = 0; t < transforms; ++t) {
      int image[8];
      for (size_t i = 0; i < men_.size(); ++i) image[i] = transform(squares[i], t);
      for (size_t i = 2; i < men_.size(); ++i)  // identical men sorted
        for (size_t j = i + 1; j < men_.size() && men_[j].list == men_[i].list && men_[j].letter == men_[i].letter; ++j)
          if (image[j] < image[i]) std::swap(image[i], image[j]);
      uint64_t key = ep == 64 ? 64 : uint64_t(transform(ep, t));
      for (size_t i = 0; i < men_.size(); ++i) key = key * 64 + uint64_t(image[i]);
      best = std::min(best, key);
    }
    return best;
  }

  static int transform(int s, int t) {
    int x = (t & 3) == 1 ? 7 : (t & 3) == 2 ? 56 : (t & 3) == 3 ? 63 : 0;
    if (t & 4) s = 8 * (s & 7) + (s >> 3);
    return s ^ x;
  }

  void check(uint64_t index, int ep) {
    ++report_.positions;
    if (index >= table_.length[side_]) {
      ADD_FAILURE() << table_.name << " side " << side_ << ": index " << index << " not below length "
                    << table_.length[side_] << " for " << describe(ep);
      ++failures_;
      return;
    }
    if (!report_.any || index > report_.max_index) report_.max_index = index;
    report_.any = true;
    uint64_t key = raw_key(ep);
    if (seen_.empty()) {
      sparse_.push_back({index, key});
    } else if (seen_[index] == kNone) {
      seen_[index] = key;
    } else if (!same_class(seen_[index], key)) {
      ADD_FAILURE() << table_.name << " side " << side_ << ": index " << index
                    << " shared by placements that are not images of each other, one of them " << describe(ep);
      ++failures_;
    }
    if ((table_.flags & TB_SYMMETRIC) && side_ == 1) {
      // One file serves both sides: Black to move is numbered as the colour-swapped White to move.
      TbSquareList lists[2];
      fill_lists(lists, 0);
      uint64_t swapped = table_.index_fn[0](&lists[1], &lists[0], ep, pawnless_ ? 0 : 1);
      if (swapped != index) {
        ADD_FAILURE() << table_.name << ": side 1 gives " << index << ", side 0 of the swapped lists " << swapped;
        ++failures_;
      }
    }
    uint64_t flipped = index_of(ep, 56);
    if (flipped != index) {
      ADD_FAILURE() << table_.name << " side " << side_ << ": colour-swapped copy gives " << flipped << ", not "
                    << index << " for " << describe(ep);
      ++failures_;
    }
  }

  void visit(uint64_t occupied) {
    if (!legal(occupied)) return;
    check(index_of(TB_NO_EP, 0), TB_NO_EP);
    if (both_pawns_) visit_en_passant(occupied);
  }

  // The side not to move's pawn that may just have advanced two squares, beside a mover's pawn.
  void visit_en_passant(uint64_t occupied) {
    int up = side_ == 0 ? 1 : -1;  // direction of the mover's pawns
    for (size_t i = 2; i < men_.size(); ++i) {
      if (men_[i].letter != 'p' || men_[i].list == side_) continue;
      int m = squares_[i];
      if ((m >> 3) != (side_ == 0 ? 4 : 3)) continue;
      int e = m + 8 * up, crossed = m + 16 * up;
      if (occupied & ((uint64_t{1} << e) | (uint64_t{1} << crossed))) continue;
      bool beside = false;
      for (size_t j = 2; j < men_.size(); ++j)
        if (men_[j].letter == 'p' && men_[j].list == side_ && (squares_[j] >> 3) == (m >> 3) &&
            ((squares_[j] & 7) - (m & 7) == 1 || (m & 7) - (squares_[j] & 7) == 1))
          beside = true;
      if (beside) check(index_of(e, 0), e);
    }
  }

  std::string describe(int ep) const { return describe_placement(men_, squares_, ep); }

  const TbDescriptor& table_;
  int side_;
  TbIndexFn fn_;
  std::vector<std::pair<int, int>> king_pairs_;
  std::vector<Man> men_;
  bool pawnless_ = false, both_pawns_ = false;
  int squares_[8] = {};
  std::vector<uint64_t> seen_;
  std::vector<std::pair<uint64_t, uint64_t>> sparse_;  // (index, placement) of large tables
  Report report_;
  int failures_ = 0;
};

}  // namespace placement
