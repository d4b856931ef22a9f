// The zero-window searches of nodes whose side to move is in check: one for a remaining depth of
// 6 half plies and more (full evaluation, singular hash move, reduced late evasions) and a shallow
// one below that (lazy estimate, futility on quiet evasions), each written once for the side to
// move. Both search every evasion from the evasion generator and return a fail-soft score.
#include <algorithm>
#include <type_traits>

#include "search/futility_table.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"
#include "search/zero_window.h"

using namespace by_colour;

namespace {

// A longjmp out of the search skips these frames: they must hold nothing to destroy.
static_assert(std::is_trivially_destructible_v<UndoRecord>);

constexpr uint64_t ALL_SQUARES = ~0ULL;
constexpr uint64_t CAPTURE_BITS = 0x2d52000000000000ULL;  // victim classes and en passant
// King moves, captures, en passant and the hash move skip the exchange test of the deep search;
// the shallow one tests en-passant captures too.
constexpr uint64_t DEEP_EXCHANGE_EXEMPT = 0xad52000000200000ULL;
constexpr uint64_t SHALLOW_EXCHANGE_EXEMPT = 0xa952000000200000ULL;
// Checks, captures, promotions and the hash move are never futile.
constexpr uint64_t FUTILITY_EXEMPT = 0xad5f000040000200ULL;
constexpr int SINGULAR_MIN_DEPTH = 18;
constexpr int SINGULAR_MARGIN = 30;
constexpr int SINGULAR_EXTENSION_MARK = 3;
constexpr int EXCHANGE_TEST_MAX_DEPTH = 10;
constexpr int ALL_PROMOTIONS_MIN_DEPTH = 16;

// An in-check child keeps NODE_NO_NULL; only the zero-window children lose it.
uint32_t check_child_flags(uint32_t flags) { return flags ^ NODE_CUT; }

// The zero-window search of a child that is not in check, by its new depth d >= 2.
template <int Them> int scout_child(int beta, int d, PlyRecord* child, uint32_t flags, int step, int credit) {
  return search_zero_window_child<Them>(beta, d, false, child, step, credit, flags);
}

// A made evasion that gives check: one half ply less, and never to quiescence.
template <int Them> int check_child(int beta, int d, PlyRecord* child, uint32_t flags, int step, int credit) {
  return search_zero_window_child<Them>(beta, d, true, child, step, credit, flags);
}

template <int Us> int estimated_static_eval(PlyRecord* record) {
  return Us == WHITE ? static_eval_estimated_w(record) : static_eval_estimated_b(record);
}

// ---- deep search (depth 6 and more) ------------------------------------------------------------

// The zero-window probe; an in-check node makes no null move, so the null-move rule for lower
// bounds does not apply to it.
template <int Us> ZeroWindowProbe probe_in_check(uint64_t key, int beta, int depth, uint32_t flags, PlyRecord* record) {
  return probe_zero_window<Us>(key, beta, depth, flags & ~NODE_NO_NULL, record);
}

// Extra depth of a singular hash move (0 when it is not singular); marks the record.
template <int Us>
int singular_extension(int beta, int depth, PlyRecord* record, Move hash_move, int parent_step, int credit) {
  const int bound = beta - SINGULAR_MARGIN;
  const uint32_t without_hash_move = (uint32_t)(hash_move & SAME_MOVE_MASK);
  if (search_check<Us>(bound, depth - 10, record, without_hash_move, NODE_NEUTRAL, 2, credit) >= bound) return 0;
  record->extension = SINGULAR_EXTENSION_MARK;
  const int p = ply_index(record);
  // Near the root, or right after another singular reply, the move keeps its parent's step too.
  if (parent_step > 0 && (p <= 3 || (p <= 5 && two_plies_back(record)->extension == SINGULAR_EXTENSION_MARK)))
    return parent_step + 2;
  return 2;
}

// Searches the made hash move's child with singular extension x (0: none) and the material
// extension e, which a singular move does without.
template <int Them>
int hash_move_child(int beta, int depth, PlyRecord* child, uint32_t flags, int x, int e, int credit) {
  if (by_colour::king_attacked<Them>()) {
    const int d = x == 0 ? depth - 1 : depth - 2 + x;
    return -check_child<Them>(1 - beta, d, child, check_child_flags(flags), x == 0 ? 1 : 2 - x, credit);
  }
  const int ext = x == 0 ? e : 0;
  const int d = depth - 2 + ext + x;
  if (depth > ext + x + 7) return -scout_child<Them>(1 - beta, d, child, child_flags(flags), 2 - ext - x, credit);
  return -search_scout_shallow<Them>(1 - beta, d, child, credit);
}

// Searches the made evasion at place `index` of the loop: checks one half ply shallower; other
// evasions after the first reduced at expected cut nodes and from the third on, and searched
// again at full depth when the reduced search fails high.
template <int Them>
int evasion_child(int beta, int depth, int index, PlyRecord* child, uint32_t flags, int e, int credit) {
  if (by_colour::king_attacked<Them>()) {
    const int d = depth - 1;
    return -check_child<Them>(1 - beta, d, child, check_child_flags(flags), 1, credit);
  }
  const int r = index == 0 ? 0 : (expected_cut_node(flags) && depth >= 12 ? 4 : 0) + (index >= 2 ? 2 : 0);
  if (r > 0) {
    const int d = depth - 2 + e - r;
    int s;
    if (d <= 1) s = -qsearch<Them>(1 - beta, 0, child);
    else s = -scout_child<Them>(1 - beta, d, child, child_flags(flags), depth - d, credit);
    if (s < beta) return s;
  }
  const int d = depth - 2 + e;
  if (depth > e + 7) return -scout_child<Them>(1 - beta, d, child, child_flags(flags), 2 - e, credit);
  return -search_scout_shallow<Them>(1 - beta, d, child, credit);
}

// A fail high by an evasion: a quiet one becomes the first evasion countermove of the previous move.
template <int Us> void remember_evasion(Move m, bool quiet, const PlyRecord* record) {
  if (quiet) update_evasion_countermove<Us>(m, (record - 1)->move, king_square<Us>());
}

// A fail high of the deep search: stored with a mark when the node was expected to fail low.
template <int Us>
int deep_fail_high(uint64_t key, Move m, bool quiet, int depth, int s, uint32_t flags, const PlyRecord* record) {
  remember_evasion<Us>(m, quiet, record);
  store_hash_lower_marked(key, (uint32_t)m, depth, s + HASH_SCORE_BIAS, expected_all_node(flags));
  return s;
}

// Takes the hash-marked word out of the list (it has been searched, or cannot be).
void remove_hash_move(Move* list) {
  int marked = -1, n = 0;
  for (; list[n]; n++)
    if (marked < 0 && (list[n] & MOVE_HASH)) marked = n;
  if (marked < 0) return;
  list[marked] = list[n - 1];
  list[n - 1] = 0;
}

template <int Us>
int check_deep(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t flags, int parent_step,
               int credit) {
  constexpr int Them = 1 - Us;
  const uint64_t key = probe_key<Us>(excluded);
  record->depth = depth;
  record->extension = 1;
  record->move = 0;
  const int p = ply_index(record);
  if (p > MAX_PLY) return 0;
  if (repetition_draw()) return 0;

  const ZeroWindowProbe probe = probe_in_check<Us>(key, beta, depth, flags, record);
  if (probe.cut) return probe.score;
  const Move hm = probe.hash_move;

  static_eval_full<Us>(record);

  int x = 0;
  if (depth >= SINGULAR_MIN_DEPTH && hm && (flags & NODE_CUT) && !excluded)
    x = singular_extension<Us>(beta, depth, record, hm, parent_step, credit);

  const int e = material_phase / 2;
  PlyRecord* child = record + 1;
  int best = p - MATE_VALUE;
  if (hm && !is_excluded_move(hm, excluded)) {
    record->move = hm;
    UndoRecord undo;
    if (make_if_legal<Us>(hm, &undo)) {
      const int s = hash_move_child<Them>(beta, depth, child, flags, x, e, credit);
      unmake_move<Us>(hm, &undo);
      const bool quiet = position.at(move_to(hm)) == 0 && !is_en_passant(hm);
      if (s >= beta) return deep_fail_high<Us>(key, hm, quiet, depth, s, flags, record);
      best = s;
      if (flags & NODE_CUT) flags &= ~NODE_FIRST_LINE;
    }
  }

  Move list[EVASION_LIST_SIZE];
  gen_evasions<Us>(list, ALL_SQUARES, hm, depth >= ALL_PROMOTIONS_MIN_DEPTH);
  warm_child_lines(list);
  if (!list[0]) return best;
  mark_evasion_countermoves<Us>(list, (record - 1)->move);
  if (hm) remove_hash_move(list);

  const Move two_back = two_plies_back(record)->move;
  const bool test_exchanges = depth <= EXCHANGE_TEST_MAX_DEPTH;
  int first_pruned = -1;
  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    if (is_excluded_move(m, excluded)) continue;
    record->move = m;
    if (beta > 0 && position.halfmove_clock >= 2 && reverses_own_move(m, two_back)) {
      best = std::max(best, 0);
      continue;
    }
    if (test_exchanges && !(m & DEEP_EXCHANGE_EXEMPT) && loses_exchange<Us>(m, ALL_SQUARES)) {
      if (first_pruned < 0) first_pruned = i;
      continue;
    }
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    const int s = evasion_child<Them>(beta, depth, i, child, flags, e, credit);
    unmake_move<Us>(m, &undo);
    if (s > best) {
      best = s;
      if (s >= beta) return deep_fail_high<Us>(key, m, !(m & CAPTURE_BITS), depth, s, flags, record);
    }
    if (flags & NODE_CUT) flags &= ~NODE_FIRST_LINE;
  }

  // A mated score must not come from pruning: while the best is one, the evasions that failed
  // their exchange test are searched after all, at full depth.
  for (int i = first_pruned; i >= 0 && list[i] && best < -MATE_THRESHOLD; i++) {
    const Move m = list[i];
    if (is_excluded_move(m, excluded) || (m & DEEP_EXCHANGE_EXEMPT) || !loses_exchange<Us>(m, ALL_SQUARES)) continue;
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    record->move = m;
    const int s = evasion_child<Them>(beta, depth, 0, child, flags, e, credit);
    unmake_move<Us>(m, &undo);
    best = std::max(best, s);
    if (s >= beta) return deep_fail_high<Us>(key, m, !(m & CAPTURE_BITS), depth, s, flags, record);
  }

  record->move = 0;
  store_hash_upper_marked(key, (uint32_t)hm, depth, best + HASH_SCORE_BIAS, expected_cut_node(flags));
  return best;
}

// ---- shallow search (depth below 6, down to negative depths along chains of checks) ------------

// The futility row of a depth; a node reached with a negative depth through consecutive checks
// takes the row of depth 0.
int futility_row(int depth) { return std::clamp(depth, 0, 11); }

// Ends the node on a deep enough bound; otherwise the move of the deepest entry that holds one.
struct ShallowProbe {
  bool cut;
  int score;
  Move move;
};

template <int Us> ShallowProbe probe_shallow(uint64_t key, int beta, int depth) {
  const uint64_t bucket = hash_bucket_index(key);
  ShallowProbe probe{false, 0, 0};
  int move_depth = 0;
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    const int stored_depth = hash_entry_depth(e);
    const int s = hash_entry_score(e);
    if (stored_depth >= depth && ((hash_entry_is_lower(e) && s >= beta) || (hash_entry_is_upper(e) && s < beta)))
      return {true, s, probe.move};
    if (hash_entry_move(e) && stored_depth > move_depth) {
      probe.move = decode_hash_move<Us>(hash_entry_move(e));
      move_depth = stored_depth;
    }
  }
  return probe;
}

// The made evasion's child: checks lose half a ply less than other evasions, which go to
// quiescence when too little depth is left. A rich position (e = 1) extends both.
template <int Them> int shallow_evasion_child(int beta, int depth, int e, PlyRecord* child, int credit) {
  if (by_colour::king_attacked<Them>()) return -search_check_shallow<Them>(1 - beta, depth - 1 + e, child, credit);
  if (depth > 3 - e) return -search_scout_shallow<Them>(1 - beta, depth - 2 + e, child, credit);
  return -qsearch<Them>(1 - beta, 0, child);
}

// A fail high of the shallow search, stored at depth 2 or more.
template <int Us> int shallow_fail_high(uint64_t key, Move m, int depth, int s, const PlyRecord* record) {
  remember_evasion<Us>(m, !(m & CAPTURE_BITS), record);
  store_hash_lower(key, (uint32_t)m, std::max(depth, 2), s + HASH_SCORE_BIAS);
  return s;
}

template <int Us> int check_shallow(int beta, int depth, PlyRecord* record, int credit) {
  constexpr int Them = 1 - Us;
  // Chains of checks do not lose depth here: the hard ply stop keeps them inside the ply stack.
  if (ends_at_once(record)) return 0;
  const uint64_t key = position.key;
  const ShallowProbe probe = probe_shallow<Us>(key, beta, depth);
  if (probe.cut) return probe.score;
  const Move hm = probe.move;

  const int e0 = estimated_static_eval<Us>(record);
  const int e = material_phase / 2;
  PlyRecord* child = record + 1;
  // A node whose evasions are all pruned fails low near its estimate; only a node without any
  // evasion is mated. Never below being mated at this ply: a lower bound would claim a mate that
  // cannot exist, and the parent would fail high on it with a mate shorter than the real one.
  const int mated_here = ply_index(record) - MATE_VALUE;
  if (mated_here >= beta) return mated_here;
  int best = std::max(std::min(e0 - 25, beta - 1), mated_here);
  int n = 0;
  if (hm) {
    record->move = hm;
    n = 1;
    UndoRecord undo;
    if (make_if_legal<Us>(hm, &undo)) {
      const int s = shallow_evasion_child<Them>(beta, depth, e, child, credit);
      unmake_move<Us>(hm, &undo);
      if (s >= beta) return shallow_fail_high<Us>(key, hm, depth, s, record);
      // The evasions still to come may be pruned: a mated hash move does not replace the
      // estimate-based start, which keeps a mated score out of a node that has other evasions.
      best = s < -MATE_THRESHOLD ? std::max(best, s) : s;
    }
  }

  Move list[EVASION_LIST_SIZE];
  gen_evasions<Us>(list, ALL_SQUARES, hm, 0);
  warm_child_lines(list);
  if (!list[0]) return ply_index(record) - MATE_VALUE;
  mark_evasion_countermoves<Us>(list, (record - 1)->move);

  const Move two_back = two_plies_back(record)->move;
  const int row = futility_row(depth);
  bool dropped = false;
  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    if (hm && same_move(m, hm)) continue;
    record->move = m;
    if ((beta > -8 && position.halfmove_clock >= 2 && reverses_own_move(m, two_back)) ||
        (!(m & FUTILITY_EXEMPT) && futility_margin(row, n) + gain<Us>(m) + e0 - 5 < beta) ||
        (!(m & SHALLOW_EXCHANGE_EXEMPT) && loses_exchange<Us>(m, ALL_SQUARES))) {
      dropped = true;
      continue;
    }
    n++;
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    const int s = shallow_evasion_child<Them>(beta, depth, e, child, credit);
    unmake_move<Us>(m, &undo);
    if (s > best) {
      best = s;
      if (s >= beta) return shallow_fail_high<Us>(key, m, depth, s, record);
    }
  }
  record->move = 0;
  best = unproven_mate_bound(best, dropped, beta, e0 - 25);
  if (best >= beta) return best;
  store_hash_upper(key, (uint32_t)hm, std::max(depth, 1), best + HASH_SCORE_BIAS);
  return best;
}

}  // namespace

int search_check_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit) {
  return check_deep<WHITE>(beta, depth, record, excluded, node_flags, parent_step, tactical_credit);
}
int search_check_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit) {
  return check_deep<BLACK>(beta, depth, record, excluded, node_flags, parent_step, tactical_credit);
}
int search_check_shallow_w(int beta, int depth, PlyRecord* record, int tactical_credit) {
  return check_shallow<WHITE>(beta, depth, record, tactical_credit);
}
int search_check_shallow_b(int beta, int depth, PlyRecord* record, int tactical_credit) {
  return check_shallow<BLACK>(beta, depth, record, tactical_credit);
}
