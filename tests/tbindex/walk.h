// Walks the legal placements of one table side with the kings on given squares and the other men
// on a given set of squares, and checks what the index function gives each of them: below the
// side's length, the same value for a board image the function folds away (the file mirror; with
// pawnless tables also the rank mirror, both, and the diagonal), for the colour-swapped copy and
// for identical men in the other slot order; the largest value; and, through a sink, that no two
// placements share a value. Every king pair is walked by itself: the fold is one bijection for
// fixed kings, so the placements of one pair must all get different values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "placement_enumerator.h"
#include "tablebase/tb_registry.h"

namespace walk {

constexpr uint64_t kAllSquares = ~uint64_t{0};
constexpr uint64_t kPawnSquares = 0x00ffffffffffff00ull;

inline uint64_t bit(int s) { return uint64_t{1} << s; }

struct Result {
  uint64_t positions = 0;
  uint64_t en_passant = 0;
  uint64_t max_index = 0;
  bool any = false;
  int failures = 0;
};

class Walker {
 public:
  Walker(const TbDescriptor& table, int side, uint64_t region = kAllSquares)
      : table_(table), side_(side), fn_(table.index_fn[side]), region_(region) {
    std::string name = table.name;
    size_t second = name.find('k', 1);
    men_.push_back({0, 'k', TB_SLOT_KING});
    men_.push_back({1, 'k', TB_SLOT_KING});
    for (size_t i = 1; i < name.size(); ++i)
      if (i != second) men_.push_back({i < second ? 0 : 1, name[i], placement::slot_of(name[i])});
    pawnless_ = name.find('p') == std::string::npos;
    both_pawns_ = name.find('p') < second && name.find('p', second) != std::string::npos;
    for (size_t i = 3; i < men_.size(); ++i)
      same_as_previous_[i] = men_[i - 1].list == men_[i].list && men_[i - 1].letter == men_[i].letter;
  }

  std::string label() const { return std::string(table_.name) + " side " + std::to_string(side_); }

  // Walks the placements with the mover's king on `mover_king` and the other on `other_king`;
  // `sink(index)` sees every value.
  template <class Sink>
  void walk_kings(int mover_king, int other_king, Sink&& sink) {
    if (fn_ == nullptr) return fail("no index function");
    squares_[side_] = mover_king;
    squares_[1 - side_] = other_king;
    place(2, bit(mover_king) | bit(other_king), sink);
  }

  const Result& result() const { return result_; }

  void fail(const std::string& what) {
    if (++result_.failures <= 5) ADD_FAILURE() << label() << ": " << what;
  }

  std::string describe(int ep) const { return placement::describe_placement(men_, squares_, ep); }

 private:
  template <class Sink>
  void place(size_t i, uint64_t occupied, Sink& sink) {
    if (result_.failures > 5) return;
    if (i == men_.size()) return visit(occupied, sink);
    uint64_t allowed = region_ & ~occupied & (men_[i].letter == 'p' ? kPawnSquares : kAllSquares);
    if (same_as_previous_[i]) allowed &= ~((bit(squares_[i - 1]) << 1) - 1);  // each set of squares once
    for (; allowed; allowed &= allowed - 1) {
      int s = __builtin_ctzll(allowed);
      squares_[i] = s;
      place(i + 1, occupied | bit(s), sink);
    }
  }

  // The side not to move is not in check.
  bool legal(uint64_t occupied) const {
    int target = squares_[1 - side_];
    for (size_t i = 2; i < men_.size(); ++i)
      if (men_[i].list == side_ && placement::attacks(men_[i], squares_[i], target, occupied)) return false;
    return true;
  }

  template <class Sink>
  void visit(uint64_t occupied, Sink& sink) {
    if (!legal(occupied)) return;
    check(TB_NO_EP, sink);
    if (!both_pawns_) return;
    // En passant: a pawn of the side not to move that may just have advanced two squares, the
    // squares it crossed empty, a pawn of the side to move beside it.
    int up = side_ == 0 ? 8 : -8;
    for (size_t i = 2; i < men_.size(); ++i) {
      if (men_[i].letter != 'p' || men_[i].list == side_) continue;
      int m = squares_[i];
      if ((m >> 3) != (side_ == 0 ? 4 : 3) || (occupied & (bit(m + up) | bit(m + 2 * up)))) continue;
      bool beside = false;
      for (size_t j = 2; j < men_.size(); ++j)
        beside |= men_[j].letter == 'p' && men_[j].list == side_ && (squares_[j] >> 3) == (m >> 3) &&
                  ((squares_[j] & 7) - (m & 7) == 1 || (m & 7) - (squares_[j] & 7) == 1);
      if (beside) {
        ++result_.en_passant;
        check(m + up, sink);
      }
    }
  }

  // Squares as passed for image `t`: 0 the board, 1 the file mirror, 2 the rank mirror with
  // `invert` 1 (with pawns: the colours swapped), 3 both; pawnless tables also 4, the diagonal.
  static int image_square(int s, int t, bool pawnless) {
    if (pawnless && t == 4) return 8 * (s & 7) + (s >> 3);
    static constexpr int kXor[4] = {0, 7, 56, 63};
    return s ^ kXor[t];
  }

  uint64_t index_of(int ep, int image, bool reversed) {
    TbSquareList lists[2];
    uint64_t junk = result_.positions * 0x9e3779b97f4a7c15ull;
    for (int l = 0; l < 2; ++l)
      for (int s = 0; s < 16; ++s) lists[l].square[s] = int((junk >> (s + 8 * l)) & 63);
    int next[2][16] = {};
    for (size_t i = 0; i < men_.size(); ++i) {
      size_t j = i;
      if (reversed && i >= 2) {  // the run of identical men in the opposite slot order
        size_t first = i, last = i;
        while (first > 2 && same_as_previous_[first]) --first;
        while (last + 1 < men_.size() && same_as_previous_[last + 1]) ++last;
        j = first + last - i;
      }
      const placement::Man& man = men_[i];
      lists[man.list].square[man.slot + next[man.list][man.slot]++] = image_square(squares_[j], image, pawnless_);
    }
    int invert = (image & 2) ? 1 : 0;  // pawnless tables ignore it
    int passed_ep = ep == TB_NO_EP ? ep : image_square(ep, image, pawnless_);
    uint64_t index = fn_(&lists[0], &lists[1], passed_ep, invert);
    if ((table_.flags & TB_SYMMETRIC) && side_ == 1) {
      // One file serves both sides: Black to move is numbered as the colour-swapped White to move.
      uint64_t swapped = table_.index_fn[0](&lists[1], &lists[0], passed_ep, pawnless_ ? invert : 1 - invert);
      if (swapped != index)
        fail("side 1 gives " + std::to_string(index) + ", side 0 of the swapped lists " + std::to_string(swapped) +
             " for " + describe(ep));
    }
    return index;
  }

  static bool kings_on_one_long_diagonal(int a, int b) {
    auto diagonal = [](int s) { return (s & 7) == (s >> 3); };
    auto anti = [](int s) { return (s & 7) + (s >> 3) == 7; };
    return (diagonal(a) && diagonal(b)) || (anti(a) && anti(b));
  }

  template <class Sink>
  void check(int ep, Sink& sink) {
    ++result_.positions;
    bool reversed = result_.positions & 1;
    uint64_t index = index_of(ep, 0, reversed);
    if (index >= table_.length[side_])
      return fail("index " + std::to_string(index) + " not below length " + std::to_string(table_.length[side_]) +
                  " for " + describe(ep));
    if (!result_.any || index > result_.max_index) result_.max_index = index;
    result_.any = true;
    sink(index);
    // One image per placement, in turn, with the men in the other slot order.
    int images = pawnless_ ? 4 : 3;
    int image = 1 + int(result_.positions % uint64_t(images));
    if (image == 4 && kings_on_one_long_diagonal(squares_[0], squares_[1])) image = 3;
    uint64_t other = index_of(ep, image, !reversed);
    if (other != index)
      fail("image " + std::to_string(image) + " gives " + std::to_string(other) + ", not " + std::to_string(index) +
           " for " + describe(ep));
  }

  const TbDescriptor& table_;
  int side_;
  TbIndexFn fn_;
  uint64_t region_;
  std::vector<placement::Man> men_;
  bool same_as_previous_[8] = {};
  bool pawnless_ = false, both_pawns_ = false;
  int squares_[8] = {};
  Result result_;
};

// Collects values and reports one shared by two placements.
struct DistinctValues {
  std::vector<uint64_t> values;
  void operator()(uint64_t index) { values.push_back(index); }
  // The first value seen twice, or none.
  bool shared(uint64_t* which) {
    std::sort(values.begin(), values.end());
    auto it = std::adjacent_find(values.begin(), values.end());
    if (it != values.end()) *which = *it;
    bool found = it != values.end();
    values.clear();
    return found;
  }
};

// One bit per index of a whole side.
struct Bitmap {
  std::vector<uint64_t> words;
  uint64_t shared = 0, first_shared = 0;
  explicit Bitmap(uint64_t length) : words((length + 63) / 64) {}
  void operator()(uint64_t index) {
    uint64_t& w = words[index >> 6];
    uint64_t b = uint64_t{1} << (index & 63);
    if ((w & b) && shared++ == 0) first_shared = index;
    w |= b;
  }
  uint64_t count() const {
    uint64_t n = 0;
    for (uint64_t w : words) n += uint64_t(__builtin_popcountll(w));
    return n;
  }
};

}  // namespace walk
