// The re-search, written once for the side to move: a zero-window search (window beta - 1 to
// beta) that checks a fail high of the reduced and pruned depth-band searches with the
// machinery of a principal-variation node (full evaluation, tablebases, internal deepening,
// extensions, a singular test) before the caller pays for a full-window search.
#include <algorithm>
#include <type_traits>

#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/pv_node_rules.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"

using namespace by_colour;
using namespace pv_rules;

static_assert(std::is_trivially_destructible_v<MoveSource> && std::is_trivially_destructible_v<UndoRecord>,
              "a longjmp leaves re-search frames without unwinding");

namespace {

// Quiet for the history penalty: no capture, en passant or promotion.
constexpr uint64_t PENALTY_EXEMPT_BITS = 0x2d56000000000000ULL;

template <int Us> int rescout_node(int beta, int depth, uint8_t in_check, PlyRecord* record, int credit);

// An exact entry decides the node unless its mate score lies on the same side of the mate
// range as beta and would settle the bound in beta's favour.
bool exact_score_usable(int s, int beta) {
  if (s > MATE_THRESHOLD && beta > MATE_THRESHOLD && s >= beta) return false;
  if (s < -MATE_THRESHOLD && beta < -MATE_THRESHOLD && s < beta) return false;
  return true;
}

// Hash probe: the hash move by the rank rule (written into the record), the largest stored
// depth, and true with *score when an entry ends the node: an exact entry of enough depth, or
// at depth 5 or less a bound of enough depth on the right side of beta.
template <int Us>
bool probe_ends_node(uint64_t key, int beta, int depth, PlyRecord* record, Move* hm, int* deepest, int* score) {
  const uint64_t bucket = hash_bucket_index(key);
  int best_rank = -1;
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    const int stored_depth = hash_entry_depth(e);
    *deepest = std::max(*deepest, stored_depth);
    rank_hash_move<Us>(e, &best_rank, hm, record);
    if (stored_depth < depth) continue;
    *score = hash_entry_score(e);
    if (hash_entry_is_exact(e) && exact_score_usable(*score, beta)) {
      refresh_hash_age(e, bucket + slot);
      return true;
    }
    if (depth <= 5 && ((hash_entry_is_lower(e) && *score >= beta) || (hash_entry_is_upper(e) && *score < beta)))
      return true;
  }
  return false;
}

// Internal iterative deepening: a shallower re-search, or from depth 12 on a full-window look
// above beta first; a move it proves but the re-search does not confirm is kept as the first
// slot move. Returns the new hash move.
template <int Us>
Move internal_deepening(int beta, int depth, uint8_t in_check, PlyRecord* record, int credit, MovePicker* picker) {
  if (depth < 12) {
    rescout_node<Us>(beta, depth - 2, in_check, record, credit);
  } else if (search_pv<Us>(beta - 1, beta + 500, depth - 8, in_check, record, 0) >= beta) {
    const Move proved = record->move;
    picker->slot_move_1 = proved;
    rescout_node<Us>(beta, depth - 4, in_check, record, credit);
    if (!record->move || same_move(record->move, proved)) {
      record->move = proved;
      picker->slot_move_1 = 0;
    }
  }
  // The searches of the same position rewrote the node's own marks.
  record->extension = 0;
  record->depth = depth;
  return record->move;
}

// Singular test of the hash move hm: one exclusion search of the node without hm, 10 half
// plies shallower; hm is singular when every alternative stays below beta - 16. Returns the
// first-move extension e1.
template <int Us>
int singular_test(int beta, int depth, uint8_t in_check, PlyRecord* record, int credit, Move hm, MovePicker* picker,
                  int e1) {
  constexpr int Them = 1 - Us;
  UndoRecord undo;
  make_move<Us>(hm, &undo);
  const SingularCase found = classify_singular<Us>(hm, king_attacked<Them>(), in_check, record, &e1);
  unmake_move<Us>(hm, &undo);
  if (found != SingularCase::SEARCH) return e1;
  const int bound = beta - 16;
  if (exclusion_search<Us>(in_check, bound, depth - 10, record, (uint32_t)(hm & 0xfc3f), credit) < bound) {
    record->extension = 2;
    e1 = 2;
  }
  // The best alternative goes right after the hash move.
  if (!picker->slot_move_1) picker->slot_move_1 = record->move;
  return e1;
}

// Score of the made move m with new depth d: the hash move and the quiescence hand-over by the
// re-search, the others by their depth-band search, whose fail high at depth 6 or more is
// checked again by the re-search.
template <int Us>
int search_child(int beta, int depth, int d, Move m, bool gives_check, bool in_check, PlyRecord* record, int credit) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = record + 1;
  if ((m & HASH_MOVE_MARK) == HASH_MOVE_MARK || d <= 1)
    return -search_rescout<Them>(1 - beta, d, gives_check, child, credit);
  const int child_credit = (m & TACTICAL_KEY_BITS) || in_check ? credit : credit - 1;
  int t = -search_zero_window_child<Them>(1 - beta, d, gives_check, child, depth - d, child_credit,
                                          NODE_CUT | NODE_FIRST_LINE);
  if (t >= beta && depth >= 6) t = -search_rescout<Them>(1 - beta, d, gives_check, child, child_credit);
  return t;
}

template <int Us> int rescout_node(int beta, int depth, uint8_t in_check, PlyRecord* record, int credit) {
  if (depth <= 1)
    return in_check ? qsearch_pv_check<Us>(beta - 1, beta, 0, record) : qsearch_pv<Us>(beta - 1, beta, 0, record);
  record->move = 0;
  const int p = ply_index(record);
  if (p > MAX_PLY) return 0;
  if (position.halfmove_clock >= (goe_mode ? 40 : 100)) return 0;
  if (repetition_draw()) return 0;
  record->depth = depth;
  record->extension = 0;

  const uint64_t key = position.key;
  Move hm = 0;
  int deepest = -32;
  int hash_score;
  if (probe_ends_node<Us>(key, beta, depth, record, &hm, &deepest, &hash_score)) return hash_score;

  record->static_eval = evaluate_for<Us>(record);
  learn_gain<Us>(record);
  if (depth >= tb_min_depth && board_piece_count() <= tb_max_pieces) {
    bool hit;
    const int v = tablebase_score<Us>(p, &hit);
    if (hit) return v;
  }

  MovePicker picker;
  picker.slot_move_1 = 0;
  if (hm ? deepest < depth - 10 : deepest < depth - 2)
    hm = internal_deepening<Us>(beta, depth, in_check, record, credit, &picker);

  const int hh = beta - record->static_eval > 100 ? 1 : 0;
  set_up_node_picker(&picker, hm, hh, credit >= 1, depth);
  int e1 = 0;
  if (in_check) {
    const int evasions = prepare_evasions<Us>(&picker, hm, depth, (record - 1)->move);
    if (!evasions) return p - MATE_VALUE;
    e1 = evasion_first_extension(evasions);  // a single evasion is not marked as an extension
  }
  if (depth >= 16 && hm && e1 < 2) e1 = singular_test<Us>(beta, depth, in_check, record, credit, hm, &picker, e1);

  int best = p - MATE_VALUE;
  int searched = 0;
  int quiets_searched = 0;
  MoveSource source = {&picker, 0, false, in_check != 0, two_plies_back(record)->move};
  for (;;) {
    // Pruning against beta: the reversal skip only where a draw would fail low.
    Move m = next_to_search<Us>(&source, record, searched == 0, beta >= 1, beta, depth, quiets_searched);
    if (!m) break;
    UndoRecord undo;
    bool gives_check;
    if (!make_for_search<Us>(&m, &undo, record, &gives_check)) continue;
    const int d = child_depth<Us>(m, gives_check, in_check, record, depth, &e1);
    const int t = search_child<Us>(beta, depth, d, m, gives_check, in_check, record, credit);
    unmake_move<Us>(m, &undo);

    // Another process may have finished this node meanwhile.
    if (depth >= 10) {
      const TakenEntry taken = exact_entry<Us>(key, depth, 0, m, 0);
      if (taken.found) {
        record->move = taken.score >= beta ? taken.move : 0;
        return taken.score;
      }
    }
    if (t > best) {
      if (t >= beta) {
        if (!(m & QUIET_TEST_BITS)) update_on_cutoff<Us>(m, depth, record, hh);
        store_hash_lower(key, (uint32_t)m, depth, t + HASH_SCORE_BIAS);
        return t;
      }
      best = t;
    }
    // Here t < beta: the move failed low.
    if (!(m & PENALTY_EXEMPT_BITS)) history_decrease<Us>(m, depth, hh);
    searched++;
    if (!(m & NON_CAPTURE_TEST_BITS)) quiets_searched++;
  }

  record->move = 0;
  if (!searched) return in_check ? p - MATE_VALUE : 0;
  store_hash_upper(key, 0, depth, best + HASH_SCORE_BIAS);
  return best;
}

}  // namespace

int search_rescout_w(int beta, int depth, uint8_t in_check, PlyRecord* record, int tactical_credit) {
  return rescout_node<WHITE>(beta, depth, in_check, record, tactical_credit);
}
int search_rescout_b(int beta, int depth, uint8_t in_check, PlyRecord* record, int tactical_credit) {
  return rescout_node<BLACK>(beta, depth, in_check, record, tactical_credit);
}
