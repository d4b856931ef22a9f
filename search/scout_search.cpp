// The scout search: zero-window nodes not in check with 6 to 11 half plies left. Most of the tree
// above the shallow searches is searched here, so this is where the engine is most selective:
// null move, internal iterative deepening, history, move-count, futility and exchange pruning,
// late-move reductions with re-search, the passed-pawn extension and an extension re-search of
// late fail highs at expected cut nodes. Written once for the side to move.
#include <algorithm>
#include <type_traits>

#include "search/futility_table.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"
#include "search/scout_search.h"
#include "search/zero_window.h"

using namespace by_colour;

namespace {

// Quiet moves open to history and futility pruning have none of these (check, killer and
// tactical keys, the hash mark); move-count pruning spares a few more.
constexpr uint64_t PLAIN_QUIET_EXEMPT_BITS = 0xad5f000040000200ULL;
constexpr uint64_t MOVE_COUNT_EXEMPT_BITS = 0xa95f000040000200ULL;
constexpr int HISTORY_KEY_FLOOR = 2048;  // quiet sort keys from here up carry the history counter

// What one node carries from step to step; nothing in it needs destroying, since a longjmp to
// the root driver can leave the frame at any time.
struct ScoutNode {
  int beta;
  int depth;
  int credit;          // tactical credit of the node
  int ply;             // ply index of the record
  PlyRecord* record;
  uint32_t excluded;
  uint32_t flags;      // the node's own copy: the first-line bit is released as moves fail
  uint64_t key;        // probe key
  Move hash_move;
  int half;            // history half
  int searched;        // n: moves searched, reversals and a tactical-only node's extra count included
  int quiets;          // q: searched moves that are neither captures nor en passant
  bool pruned;         // a legal move was dropped by a pruning rule
};
static_assert(std::is_trivially_destructible_v<ScoutNode>);

// Futility rows exist for depths 0 to 11 and quiet-margin columns for depth / 2 up to 9; other
// depths take the nearest row.
int futility_row(int depth) { return std::clamp(depth, 0, 11); }
int margin_column(int depth) { return std::clamp(depth / 2, 0, 9); }

// The child of a quiet (non-checking) move at its new depth: quiescence below 2, then the
// shallow, the scout or the deep scout search by depth band.
template <int Us> int search_quiet_child(const ScoutNode& n, int new_depth, int step, int credit, uint32_t flags) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = n.record + 1;
  if (new_depth < 2) return -qsearch<Them>(1 - n.beta, 0, child);
  return -search_zero_window_child<Them>(1 - n.beta, new_depth, false, child, step, credit, flags);
}

// A checking move goes to the in-check search half a ply shallower; a late one that fails high
// at an expected cut node is searched once more, extended.
template <int Us> int search_checking_move(const ScoutNode& n, Move m) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = n.record + 1;
  const int credit = child_credit(m, n.credit);
  const uint32_t flags = child_flags(n.flags);
  int score = -search_check<Them>(1 - n.beta, n.depth - 1, child, 0, flags, 1, credit);
  if (score >= n.beta && check_extension_research(n.flags, n.searched, n.ply))
    score = -search_check<Them>(1 - n.beta, n.depth + 2, child, 0, flags + NODE_EXT_UNIT, 0, credit);
  return score;
}

// A made non-checking move: reduced first when it is a late quiet move, at full depth when that
// fails high (or without reduction), and extended once more when a late move still fails high at
// an expected cut node. The hash move, keyed and first, is simply searched at full depth.
template <int Us> int search_loop_move(const ScoutNode& n, Move m, int extension, int picker_stage) {
  const int credit = child_credit(m, n.credit);
  const uint32_t flags = child_flags(n.flags);
  int red = 0;
  int score = n.beta;
  if (late_move_reducible(n.excluded, picker_stage, m, n.searched, n.flags)) {
    red = scout_late_move_reduction(n.depth, n.searched, expected_cut_node(n.flags));
    const int d = n.depth + extension - red;
    score = d <= 3 ? search_quiet_child<Us>(n, 0, 0, credit, flags)
                   : search_quiet_child<Us>(n, d - 2, red - extension + 2, credit, flags);
  }
  if (expected_cut_node(n.flags) && n.searched >= 7 && red > 0) extension -= 2;
  if (score >= n.beta) score = search_quiet_child<Us>(n, n.depth + extension - 2, 2 - extension, credit, flags);
  if (score >= n.beta && late_extension_research(n.flags, n.searched, n.ply)) {
    const ResearchStep step = late_extension_step(n.depth, n.flags);
    score = search_quiet_child<Us>(n, step.depth, 0, credit, step.flags);
  }
  return score;
}

// Searches the made move m, which gets its check bit when it gives check; returns its score.
template <int Us> int search_made_move(const ScoutNode& n, Move* m, int picker_stage) {
  n.record->move = *m;
  if (king_attacked<1 - Us>()) {
    *m |= MOVE_CHECK;
    return search_checking_move<Us>(n, *m);
  }
  return search_loop_move<Us>(n, *m, passed_pawn_extension<Us>(*m), picker_stage);
}

// Null move: when even passing keeps the side to move at beta, the node fails high. The pass is
// answered by quiescence, or by the shallow search at 2 or 3 when the evaluation is close to beta.
template <int Us> bool null_move_fails_high(const ScoutNode& n, const ZeroWindowProbe& probe, int* result) {
  constexpr int Them = 1 - Us;
  const int static_eval = n.record->static_eval;
  if (!null_move_allowed<Us>(probe, n.flags, static_eval, n.beta)) return false;
  UndoRecord undo;
  make_null_move<Us>(n.record, &undo);
  PlyRecord* child = n.record + 1;
  const int reply_depth = scout_null_reply_depth(n.depth, static_eval, n.beta);
  const int score = reply_depth == 0 ? -qsearch<Them>(1 - n.beta, 0, child)
                                     : -search_scout_shallow<Them>(1 - n.beta, reply_depth, child, n.credit);
  unmake_null_move(&undo);
  if (score < n.beta) return false;
  if (!n.hash_move) store_hash_lower_marked(n.key, 0, n.depth, score + HASH_SCORE_BIAS, expected_all_node(n.flags));
  *result = score;
  return true;
}

// An expected cut node without a hash move looks for one with a shallower search of itself.
bool wants_internal_deepening(const ScoutNode& n) {
  return n.depth >= 8 && !n.hash_move && (n.flags & NODE_CUT) && (n.record->static_eval >= n.beta || n.depth >= 12);
}

template <int Us> void internal_iterative_deepening(ScoutNode& n) {
  if (!wants_internal_deepening(n)) return;
  int v;
  if (n.depth >= 10)
    v = search_scout<Us>(n.beta, n.depth - 4, n.record, n.excluded, n.flags, 2, n.credit);
  else
    v = n.excluded ? n.beta - 1 : search_scout_shallow<Us>(n.beta, n.depth - 4, n.record, n.credit);
  if (v >= n.beta) n.hash_move = n.record->move;
}

// The hash move is searched before anything is generated. Returns true when it ends the node.
template <int Us> bool hash_move_fails_high(ScoutNode& n, int* result) {
  if (!n.hash_move || is_excluded_move(n.hash_move, n.excluded)) return false;
  Move m = n.hash_move | ZW_HASH_MOVE_MARK;
  UndoRecord undo;
  if (!make_if_legal<Us>(m, &undo)) {
    n.hash_move = 0;
    return false;
  }
  const int score = search_made_move<Us>(n, &m, PICK_HASH);
  unmake_move<Us>(m, &undo);
  if (score >= n.beta) {
    *result = fail_high_store<Us>(n.key, m, n.depth, score, n.record, n.half, n.flags);
    return true;
  }
  n.searched = 1;
  n.quiets = (m & ZW_CAPTURE_BITS) ? 0 : 1;
  after_failed_move<Us>(m, n.depth, n.half, &n.flags);
  return false;
}

// Near beta the node searches every move; far below it only the first-phase moves (captures,
// checks, king moves, castling, en passant, promotions), and it then counts one move searched so
// that it never reports the no-move result.
template <int Us> void start_moves(ScoutNode& n, MovePicker* picker) {
  const int gap = n.beta - n.record->static_eval;
  const int row = expected_cut_node(n.flags) ? 1 : 0;
  start_picker(picker, PICK_FIRST, n.hash_move, n.half);
  picker->random_quiets = n.credit > 0;
  if (gap < quiet_move_margin[row][margin_column(n.depth)]) {
    gen_first_phase<Us>(picker->moves, n.record, n.hash_move, n.half);
  } else {
    gen_first_phase<Us>(picker->moves, n.record, n.hash_move, 1);
    picker->stage = PICK_TACTICAL;
    n.searched += 1;
  }
  warm_child_lines(picker->moves);
}

// The move loop after the hash move. Returns true with the result when a move fails high.
template <int Us> bool move_loop_fails_high(ScoutNode& n, MovePicker* picker, int* result) {
  bool quiets_warmed = false;
  for (;;) {
    Move m = next_move<Us>(picker, n.record);
    if (!m) return false;
    warm_quiet_lines_once(picker, &quiets_warmed);
    if (is_excluded_move(m, n.excluded)) continue;
    if (reversal_skip(m, n.record, n.beta)) {
      n.searched++;
      continue;
    }
    if (scout_prunes<Us>(m, n.depth, n.quiets, n.flags, n.record, n.beta)) {
      n.pruned = true;
      continue;
    }
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    const int score = search_made_move<Us>(n, &m, picker->stage);
    unmake_move<Us>(m, &undo);
    n.searched++;
    if (!(m & ZW_CAPTURE_BITS)) n.quiets++;
    if (score >= n.beta) {
      *result = fail_high_store<Us>(n.key, m, n.depth, score, n.record, n.half, n.flags);
      return true;
    }
    after_failed_move<Us>(m, n.depth, n.half, &n.flags);
  }
}

template <int Us>
int search_scout_node(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t flags, int credit) {
  record->extension = 1;
  record->depth = depth;
  // The hard ply stop keeps chains of checks from running out of ply records.
  if (ends_at_once(record) || position.halfmove_clock >= (goe_mode ? 40 : 100)) return 0;
  // No node is mated before its own ply: with beta at or below that it fails high at once, so that
  // a fail-low (beta - 1) never claims a mate that cannot exist.
  const int mated_here = ply_index(record) - MATE_VALUE;
  if (mated_here >= beta) return mated_here;

  ScoutNode n{beta, depth, credit, ply_index(record), record, excluded, flags, probe_key<Us>(excluded), 0, 0, 0, 0,
              false};
  const ZeroWindowProbe probe = probe_zero_window<Us>(n.key, beta, depth, flags, record);
  if (probe.cut) return probe.score;
  n.hash_move = probe.hash_move;
  if (n.hash_move) warm_child_line(n.hash_move);
  if (!probe.null_vetoed && !(flags & NODE_NO_NULL)) warm_null_child_line();

  const bool evaluated = static_eval_lazy<Us>(record, beta, scout_lazy_low, scout_lazy_high) == EvalForm::full;
  n.flags = release_first_line(n.flags, record, probe);

  int result;
  if (null_move_fails_high<Us>(n, probe, &result)) return result;
  // Only this node's own moves read its attack maps; the null move's reply and the hash move's
  // subtree build their own. A search of the node itself comes after them, as it may write them.
  bool maps_ready = evaluated;
  if (!maps_ready && wants_internal_deepening(n)) {
    fill_attack_maps<Us>(record);
    maps_ready = true;
  }
  internal_iterative_deepening<Us>(n);
  n.half = beta - record->static_eval > 100 ? 1 : 0;
  if (hash_move_fails_high<Us>(n, &result)) return result;
  if (!maps_ready) fill_attack_maps<Us>(record);

  MovePicker picker;
  start_moves<Us>(n, &picker);
  if (move_loop_fails_high<Us>(n, &picker, &result)) return result;

  // Nothing searched: a stalemate (or every move excluded or illegal) is a draw. Moves dropped
  // by pruning were judged to stay below beta, and that is all the node may claim.
  if (n.searched == 0) return n.pruned ? beta - 1 : 0;
  record->move = 0;
  store_hash_upper_marked(n.key, uint32_t(n.hash_move), depth, beta - 1 + HASH_SCORE_BIAS, expected_cut_node(flags));
  return beta - 1;
}

}  // namespace

int scout_null_reply_depth(int depth, int static_eval, int beta) {
  const int r = depth - null_move_margin_steps(static_eval, beta);
  return r <= 8 ? 0 : std::max(r - 8, 2);
}

// The base is larger at expected cut nodes, where a fail low is the surprise; the first few late
// moves take one less, very late ones one more.
int scout_late_move_reduction(int depth, int searched, bool expected_cut) {
  const int base = depth <= 8 ? (expected_cut ? 6 : 2) : (expected_cut ? 7 : 3);
  int red = searched <= 6 ? base - 1 : base;
  if (searched >= 2 * ((depth <= 8 ? 14 : 17) - depth)) red++;
  return red;
}

// Quiet moves not worth searching at this depth: a poor history, too many quiet moves already,
// no hope to reach beta with the move's learned gain, or a piece lost to the exchange.
template <int Us>
bool scout_prunes(Move m, int depth, int quiets, uint32_t node_flags, const PlyRecord* record, int beta) {
  const bool plain = !(m & PLAIN_QUIET_EXEMPT_BITS);
  if (plain) {
    // Unsigned: keys below the floor wrap round to large numbers and are never pruned.
    const uint32_t key_above_floor = uint32_t((m >> 32) & 0xffff) - uint32_t(HISTORY_KEY_FLOOR);
    const uint32_t limit = depth <= 10 ? 300 : depth <= 12 ? 100 : 0;
    if (key_above_floor < limit) return true;
  }
  if (quiets > 2 * depth + 4 && !(m & MOVE_COUNT_EXEMPT_BITS)) return true;
  if (plain && futility_margin(futility_row(depth), quiets) + gain<Us>(m) + record->static_eval < beta) return true;
  return exchange_prunable<Us>(m, depth, expected_cut_node(node_flags) ? 16 : 14, record);
}
template bool scout_prunes<WHITE>(Move, int, int, uint32_t, const PlyRecord*, int);
template bool scout_prunes<BLACK>(Move, int, int, uint32_t, const PlyRecord*, int);

int search_scout_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int,
                   int tactical_credit) {
  return search_scout_node<WHITE>(beta, depth, record, excluded, node_flags, tactical_credit);
}
int search_scout_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int,
                   int tactical_credit) {
  return search_scout_node<BLACK>(beta, depth, record, excluded, node_flags, tactical_credit);
}
