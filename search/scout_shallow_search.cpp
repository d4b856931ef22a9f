// The shallow scout search: zero-window nodes not in check with 2 to 5 half plies left (and the
// odd depths 6 and 7 that the in-check search hands over). It decides most nodes without
// searching every move: the hash move first, a static cut far above beta, a null move answered
// by quiescence, and at hopeless nodes only captures and checks or a few quiet moves chosen by
// their learned gain. Written once for the side to move.
#include <algorithm>
#include <type_traits>

#include "frontend/globals.h"
#include "position/move_order.h"
#include "search/futility_table.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"
#include "search/zero_window.h"

using namespace by_colour;

namespace {

constexpr uint64_t NO_HISTORY_BITS = 0x2d5e000000000000ULL;  // a failed hash move keeps its history
constexpr uint64_t VICTIM_BITS = 0x2952000000000000ULL;
constexpr uint64_t PAWN_VICTIM = 1ULL << 52;
// Moves that need no exchange test: safe checks and tactics (16), king moves (21), victims worth
// at least the capturer (51, 53, 57, 61), en passant (58), and at full nodes the hash mark (63);
// quiet moves of a full node are exempt by ZW_EXCHANGE_EXEMPT_BITS.
constexpr uint64_t HOPELESS_SAFE_BITS = 0x2628000000210000ULL;
constexpr uint64_t TACTICAL_SAFE_BITS = 0xa228000000010000ULL;
// A quiet move is plain (open to futility, history and count pruning) without any of these.
constexpr uint64_t NOT_PLAIN_BITS = 0xa95f000040000200ULL;
// An own earlier move with any of these (check, knight or pawn, capture, hash move) may be
// followed up by the same piece, even to a square it could have reached at once.
constexpr uint64_t FOLLOW_UP_ALLOWED_BITS = 0xa952000006000200ULL;
// The parent's move was its hash move: no static cut below it.
constexpr uint64_t PARENT_HASH_MOVE_BITS = (1ULL << 30) | (1ULL << 63);
constexpr uint64_t BISHOP_MOVER = 1ULL << 24;

// Every move of a legal position and the terminator. The deferred captures are moves of the
// list, so a list of the same size holds them all.
constexpr int LIST_SIZE = PICKER_MOVES;

// What one node carries from step to step; nothing in it needs destroying, since a longjmp to
// the root driver can leave the frame at any time.
struct ShallowNode {
  int beta;
  int depth;
  int credit;          // tactical credit of the node
  PlyRecord* record;
  uint64_t key;
  Move hash_move;
  Move own_earlier;    // this side's move two plies back (0 when none)
  int best;            // best score so far
  int quiets;          // searched moves that are neither captures nor en passant (q)
  bool maps_ready;     // the attack maps describe this position: evaluate ran here, or they were built
  bool left_out;       // some legal move was pruned, skipped or never generated
};
static_assert(std::is_trivially_destructible_v<ShallowNode>);

// Futility rows exist for depths 0 to 11; other depths take the nearest row.
int futility_row(int depth) { return std::clamp(depth, 0, 11); }

// The child of a made move: checks go to the shallow in-check search, the last plies to
// quiescence, depths 4 and more to this search two half plies shallower.
template <int Us> int search_child(const ShallowNode& n, bool gives_check, int credit) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = n.record + 1;
  if (gives_check) return -search_check_shallow<Them>(1 - n.beta, n.depth - 1, child, credit);
  if (n.depth <= 3) return -qsearch<Them>(1 - n.beta, 0, child);
  return -search_scout_shallow<Them>(1 - n.beta, n.depth - 2, child, credit);
}

// Makes a generated (legal) move, searches it and takes it back; m gains its check bit.
template <int Us> int search_move(const ShallowNode& n, Move& m, int credit) {
  UndoRecord undo;
  make_move<Us>(m, &undo);
  const bool gives_check = king_attacked<1 - Us>();
  if (gives_check) m |= MOVE_CHECK;
  n.record->move = m;
  const int s = search_child<Us>(n, gives_check, credit);
  unmake_move<Us>(m, &undo);
  return s;
}

// Hash probe: an entry as deep as the node ends it when its bound decides beta; otherwise the
// move of the deepest entry (depth 1 or more) becomes the hash move.
template <int Us> bool probe_ends_node(ShallowNode& n, int* result) {
  const uint64_t bucket = hash_bucket_index(n.key);
  int move_depth = 0;
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, n.key)) continue;
    const int s = hash_entry_score(e);
    const int d = hash_entry_depth(e);
    if (d >= n.depth) {
      if (hash_entry_is_lower(e) && s >= n.beta) {
        n.record->move = hash_entry_move(e) ? decode_hash_move<Us>(hash_entry_move(e)) : 0;
        *result = s;
        return true;
      }
      if (hash_entry_is_upper(e) && s < n.beta) {
        *result = s;
        return true;
      }
    }
    if (hash_entry_move(e) && d > move_depth) {
      n.hash_move = decode_hash_move<Us>(hash_entry_move(e));
      move_depth = d;
    }
  }
  return false;
}

// After a failed hash move the node goes on with the estimate it took before it; one that lies
// close to beta, where the futility split and the pruning below depend on it, is replaced by the
// full evaluation.
template <int Us> void settle_estimate(ShallowNode& n) {
  PlyRecord* r = n.record;
  if (lazy_estimate_usable(r->static_eval, n.beta, (r - 1)->estimated != 0, position.captured_code != 0,
                           shallow_lazy_low, shallow_lazy_high))
    return;
  static_eval_full<Us>(r);
  n.maps_ready = true;
}

// The hash move before anything else: no evaluation beyond the cache or the estimate, and a
// node whose hash move fails low has neither a static cut nor a null move.
template <int Us> bool hash_move_ends_node(ShallowNode& n, int* result) {
  PlyRecord* r = n.record;
  const bool estimate_taken = static_eval_cached_or_estimated<Us>(r) == EvalForm::estimated;
  Move m = n.hash_move;
  UndoRecord undo;
  if (!make_if_legal<Us>(m, &undo)) {
    n.best = std::min(r->static_eval, n.beta - 1);
    return false;
  }
  const bool gives_check = king_attacked<1 - Us>();
  if (gives_check) m |= MOVE_CHECK;
  r->move = m;
  const int s = search_child<Us>(n, gives_check, n.credit);
  unmake_move<Us>(m, &undo);
  if (s >= n.beta) {
    if (!(m & ZW_NO_CUTOFF_UPDATE_BITS)) update_on_cutoff<Us>(m, n.depth, r, 0);
    store_hash_lower(n.key, (uint32_t)m, n.depth, s + HASH_SCORE_BIAS);
    *result = s;
    return true;
  }
  n.best = s;
  if (!(m & NO_HISTORY_BITS)) history_decrease<Us>(m, n.depth, 0);
  n.quiets = (m & ZW_CAPTURE_BITS) ? 0 : 1;
  if (estimate_taken) settle_estimate<Us>(n);
  return false;
}

// Null-move threshold above beta: the value of the best own piece that the enemy attacks and
// nothing of ours defends.
template <int Us> int threat_margin(const PlyRecord* r) {
  const uint64_t own_attacks = Us == WHITE ? r->attacks_w : r->attacks_b;
  const uint64_t hanging = enemy_attacks<Us>(r) & ~own_attacks & pieces<Us>();
  if (!hanging) return 0;
  if (hanging & (pieces<Us>(WHITE_ROOK) | pieces<Us>(WHITE_QUEEN))) return threat_margin_major;
  if (hanging & ~pieces<Us>(WHITE_PAWN)) return threat_margin_minor;
  return threat_margin_pawn;
}

// Passes the move in place and lets the enemy answer by quiescence; the child keeps this
// node's evaluation (negated) and attack maps.
template <int Us> int null_move_score(const ShallowNode& n) {
  UndoRecord undo;
  make_null_move<Us>(n.record, &undo);
  const int s = -qsearch<1 - Us>(1 - n.beta, 0, n.record + 1);
  unmake_null_move(&undo);
  return s;
}

// Without a hash move: the cached or estimated evaluation, a static cut far above beta, and a
// null move when the evaluation stays above beta by the value of what hangs. The null move's
// reply probes right after the evaluation: its line is asked for before it.
template <int Us> bool static_steps_end_node(ShallowNode& n, int* result) {
  PlyRecord* r = n.record;
  warm_null_child_line();
  n.maps_ready = static_eval_lazy<Us>(r, n.beta, scout_lazy_low, scout_lazy_high) == EvalForm::full;
  const int e = r->static_eval;
  if (e < n.beta) {
    n.best = e;
    return false;
  }
  const int margin = n.depth >= 4 ? shallow_static_cut_margin_deep : shallow_static_cut_margin;
  if (e - margin >= n.beta && !((r - 1)->move & PARENT_HASH_MOVE_BITS)) {
    *result = e;
    return true;
  }
  n.best = n.beta - 1;
  if (!n.maps_ready) fill_attack_maps<Us>(r);
  n.maps_ready = true;  // the null move's reply builds its own maps and leaves these as they are
  if (e >= n.beta + threat_margin<Us>(r)) {
    const int s = null_move_score<Us>(n);
    if (s >= n.beta) {
      store_hash_lower(n.key, 0, n.depth, s + HASH_SCORE_BIAS);
      *result = s;
      return true;
    }
  }
  return false;
}

// Fail high of a searched move: stored as a lower bound with the move.
int fail_high(const ShallowNode& n, Move m, int depth, int s) {
  store_hash_lower(n.key, (uint32_t)m, depth, s + HASH_SCORE_BIAS);
  return s;
}

// Fail low at the end of a node: stored as an upper bound with the hash move. A node that left
// moves out never claims, nor stores, that it is mated; where beta itself is a mated score its
// estimate stands in, a fail high that is not stored.
int fail_low(const ShallowNode& n, int depth, int best) {
  n.record->move = 0;
  const int result = unproven_mate_bound(best, n.left_out, n.beta, n.record->static_eval);
  if (result >= n.beta) return result;
  store_hash_upper(n.key, (uint32_t)n.hash_move, depth, result + HASH_SCORE_BIAS);
  return result;
}

// Hopeless and far below beta: only captures of what could still bring the score up, and checks.
template <int Us> int hopeless_captures(ShallowNode& n) {
  constexpr int Them = 1 - Us;
  PlyRecord* r = n.record;
  const int e = r->static_eval;
  uint64_t targets = pieces<Them>();
  if (n.beta - e > shallow_pawn_capture_margin) {
    targets &= ~pieces<Them>(WHITE_PAWN);
    n.best = e + shallow_pawn_capture_margin;
  }
  Move list[LIST_SIZE];
  gen_captures_checks<Us>(list, targets, r, ~pieces<Us>());
  warm_child_lines(list);
  for (int i = 0;; i++) {
    Move m = select_largest(list, i);
    if (!m) break;
    if (same_move(m, n.hash_move)) continue;
    if (n.beta > -8 && reverses_own_move(m, n.own_earlier)) continue;
    if (!(m & HOPELESS_SAFE_BITS) && loses_exchange<Us>(m, r->recapture_mask)) continue;
    const int s = search_move<Us>(n, m, child_credit(m, n.credit));
    if (s >= n.beta) return fail_high(n, m, n.depth, s);
    n.best = std::max(n.best, s);
  }
  return fail_low(n, 1, n.best);
}

// The piece this side moved two plies back moves on to a square it could have reached at once.
bool wastes_a_tempo(Move m, const ShallowNode& n) {
  const Move earlier = n.own_earlier;
  if (!earlier || (earlier & FOLLOW_UP_ALLOWED_BITS) || move_from(m) != move_to(earlier)) return false;
  return (two_plies_back(n.record)->quiet_targets[move_from(earlier)] & square_bit(move_to(m))) != 0;
}

// Hopeless but near enough: the first-phase moves, then the few quiet moves whose learned gain
// could still reach beta, made light and answered by quiescence.
template <int Us> int hopeless_near(ShallowNode& n) {
  constexpr int Them = 1 - Us;
  PlyRecord* r = n.record;
  const int e = r->static_eval;
  Move list[LIST_SIZE];
  gen_first_phase<Us>(list, r, n.hash_move, 0);
  warm_child_lines(list);
  for (int i = 0;; i++) {
    Move m = select_largest(list, i);
    if (!m) break;
    if (n.beta > -8 && reverses_own_move(m, n.own_earlier)) continue;
    if (!(m & HOPELESS_SAFE_BITS) && loses_exchange<Us>(m, r->recapture_mask)) continue;
    const int s = search_move<Us>(n, m, child_credit(m, n.credit));
    if (s >= n.beta) return fail_high(n, m, n.depth, s);
    if (!(m & ZW_CAPTURE_BITS)) n.quiets++;
    n.best = std::max(n.best, s);
  }

  const int gap = n.beta - e;
  const int margin = futility_margin(0, n.quiets);
  if (gap < shallow_quiet_filter_margin) gen_quiets_by_gain<Us>(list, r, std::max(gap - margin, 0), enemy_attacks<Us>(r));
  else gen_quiets_gain_filtered<Us>(list, r, gap - margin);
  warm_quiet_child_lines(list);
  int searched = n.quiets;
  for (const Move* p = list; *p; p++) {
    const Move m = *p;
    if (e + gain<Us>(m) + futility_margin(0, searched) < n.beta) continue;
    if (n.beta > -12 && reverses_own_move(m, n.own_earlier)) continue;
    if (wastes_a_tempo(m, n)) continue;
    if (loses_exchange<Us>(m, r->recapture_mask)) continue;
    searched++;
    UndoRecord undo;
    make_move_light<Us>(m, &undo);
    r->move = m;
    const int s = -qsearch<Them>(1 - n.beta, 0, r + 1);
    unmake_move<Us>(m, &undo);
    if (s > n.best) {
      if (s >= n.beta) return fail_high(n, m, 2, s);
      n.best = s;
    }
  }
  return fail_low(n, 2, std::max(n.best, (n.beta - 1 + 2 * e) / 3));
}

template <int Us> int hopeless_node(ShallowNode& n) {
  n.left_out = true;  // quiet moves are never generated or only a few of them
  if (!n.maps_ready) fill_attack_maps<Us>(n.record);
  if (n.record->static_eval < n.beta - shallow_capture_margin - 1) return hopeless_captures<Us>(n);
  return hopeless_near<Us>(n);
}

// What the futility and count tests of a full node's quiet moves compare with: it changes only
// when a quiet move has been searched, so it is worked out then rather than for every move.
struct QuietLimits {
  int gain_floor;      // a plain move whose learned gain lies below this is futile
  bool count_used_up;  // enough quiet moves searched: the plain ones are dropped
};
QuietLimits quiet_limits(const ShallowNode& n) {
  return {n.beta - futility_margin(futility_row(n.depth), n.quiets) - n.record->static_eval - 4,
          n.quiets > 2 * n.depth - 2};
}

// A quiet move of a full node that is not worth searching here.
template <int Us> bool prune_quiet(const ShallowNode& n, Move m, bool may_reverse, const QuietLimits& limits) {
  const bool plain = !(m & NOT_PLAIN_BITS);
  if (plain && gain<Us>(m) < limits.gain_floor) return true;
  if (may_reverse && reverses_own_move(m, n.own_earlier)) return true;
  // A history key in 2048..2547: a move that has failed about as often as it cut.
  const uint32_t history_key = (uint32_t)((m >> 32) & 0xffff);
  if (plain && history_key - 2048u < 500u) return true;
  if (plain && limits.count_used_up) return true;
  if (m & ZW_EXCHANGE_EXEMPT_BITS) return false;
  const uint64_t allowed = n.record->recapture_mask;
  return (m & BISHOP_MOVER) ? loses_exchange_strict<Us>(m, allowed) : loses_exchange<Us>(m, allowed);
}

// Full node: tactical moves best first (losing captures deferred or dropped), quiet moves with
// futility, history and count pruning, then the deferred captures.
template <int Us> int full_node(ShallowNode& n) {
  PlyRecord* r = n.record;
  const int e = r->static_eval;
  if (!n.maps_ready) fill_attack_maps<Us>(r);
  Move list[LIST_SIZE];
  Move deferred[LIST_SIZE];
  int deferred_count = 0;
  gen_first_phase<Us>(list, r, n.hash_move, 0);
  warm_child_lines(list);
  const bool may_reverse = n.beta > -8 && position.halfmove_clock >= 2;

  int i = 0;
  for (;; i++) {
    Move m = select_largest(list, i);
    // The first move without a tactical key stays at i and joins the quiet moves.
    if (!(m & ZW_KEYED_BITS)) break;
    if (!(m & TACTICAL_SAFE_BITS) && loses_exchange<Us>(m, r->recapture_mask)) {
      const int above = (m & PAWN_VICTIM) ? 150 : 100;
      if ((m & VICTIM_BITS) && e - above >= n.beta && deferred_count < LIST_SIZE - 1) deferred[deferred_count++] = m;
      else n.left_out = true;
      continue;
    }
    if (may_reverse && reverses_own_move(m, n.own_earlier)) {
      n.left_out = true;
      continue;
    }
    const int s = search_move<Us>(n, m, n.credit);
    if (s >= n.beta) return fail_high(n, m, n.depth, s);
    if (!(m & ZW_CAPTURE_BITS)) n.quiets++;
    n.best = std::max(n.best, s);
  }

  if (is_child && process_index != 3 && n.credit >= 1) gen_quiets_random_unordered<Us>(list + i, r);
  else gen_quiets_unordered<Us>(list + i, r, 0);
  warm_quiet_child_lines(list + i);
  QuietLimits limits = quiet_limits(n);
  for (int j = i;; j++) {
    Move m = quiet_in_order(list, j, j - i);
    if (!m) break;
    if (prune_quiet<Us>(n, m, may_reverse, limits)) {
      n.left_out = true;
      continue;
    }
    const int s = search_move<Us>(n, m, n.credit - 1);
    if (s >= n.beta) {
      update_on_cutoff<Us>(m, n.depth, r, 0);
      return fail_high(n, m, n.depth, s);
    }
    n.quiets++;
    limits = quiet_limits(n);
    history_decrease<Us>(m, n.depth, 0);
    n.best = std::max(n.best, s);
  }

  for (int k = 0; k < deferred_count; k++) {
    Move m = deferred[k];
    const int s = search_move<Us>(n, m, n.credit);
    if (s >= n.beta) return fail_high(n, m, n.depth, s);
    n.best = std::max(n.best, s);
  }
  return fail_low(n, n.depth, (n.best + n.beta - 1) / 2);
}

template <int Us> int shallow_scout(int beta, int depth, PlyRecord* record, int credit) {
  if (ends_at_once(record)) return 0;
  ShallowNode n{beta, depth, credit, record, position.key, 0, move_two_plies_back(record), 0, 0, false, false};
  int result;
  if (probe_ends_node<Us>(n, &result)) return result;
  if (n.hash_move) warm_child_line(n.hash_move);
  if (n.hash_move ? hash_move_ends_node<Us>(n, &result) : static_steps_end_node<Us>(n, &result)) return result;
  const int margin = depth <= 3 ? 30 : shallow_futility_margin;
  if (record->static_eval + margin < beta) return hopeless_node<Us>(n);
  return full_node<Us>(n);
}

}  // namespace

int search_scout_shallow_w(int beta, int depth, PlyRecord* record, int tactical_credit) {
  return shallow_scout<WHITE>(beta, depth, record, tactical_credit);
}
int search_scout_shallow_b(int beta, int depth, PlyRecord* record, int tactical_credit) {
  return shallow_scout<BLACK>(beta, depth, record, tactical_credit);
}
