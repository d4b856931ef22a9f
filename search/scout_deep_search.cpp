// The deep scout search: zero-window nodes not in check with 12 or more half plies left. Each
// such node stands for a large subtree, so it spends more per node than the scout search: a full
// evaluation, a tablebase probe, a verified null move with a threat pre-test, a singular test of
// the hash move, score probing on the first line, a search for an alternative once the hash move
// fails, and a re-probe of the hash table after every move; it prunes only by the exchange test.
// Written once for the side to move.
#include <type_traits>

#include "frontend/globals.h"
#include "search/gain_tables.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"
#include "search/qsearch.h"
#include "search/zero_window.h"
#include "tablebase/tb_services.h"

using namespace by_colour;

namespace {

// What one node carries from step to step; nothing in it needs destroying, since a longjmp to the
// root driver can leave the frame at any time.
struct DeepNode {
  int beta;
  int depth;
  int credit;          // tactical credit of the node
  int parent_step;
  int ply;             // ply index of the record
  PlyRecord* record;
  uint32_t excluded;
  uint32_t flags;      // the node's own copy: the first-line bit is released as moves fail
  uint64_t key;        // probe key
  Move hash_move;
  int hash_rank;       // rank of the hash move's entry, -1 without one
  Move slot_move;      // the singular test's best alternative, searched right after the hash move
  int singular;        // half plies the hash move is extended by, 0 when it is not singular
  int half;            // history half
  int searched;        // n: moves searched, reversals and a tactical-only node's extra count included
  bool pruned;         // a move was dropped by the exchange test
};
static_assert(std::is_trivially_destructible_v<DeepNode> && std::is_trivially_destructible_v<MovePicker> &&
              std::is_trivially_destructible_v<UndoRecord>);

// A search of this node's own position (verification, internal iterative deepening, singular and
// alternative tests, score probing): the scout search below 12 half plies, this search from 12 on.
template <int Us> int same_position_search(const DeepNode& n, int beta, int d, uint32_t excluded, uint32_t flags) {
  if (d < 12) return search_scout<Us>(beta, d, n.record, excluded, flags, 2, n.credit);
  return search_scout_deep<Us>(beta, d, n.record, excluded, flags, 2, n.credit);
}

// The reply to a null move by its depth: quiescence up to 1, then the depth bands.
template <int Them> int null_move_reply(int beta, int d, PlyRecord* child, uint32_t flags, int credit) {
  if (d <= 1) return qsearch<Them>(beta, 0, child);
  return search_zero_window_child<Them>(beta, d, false, child, 2, credit, flags);
}

// Drawn bishop endings: the side that must win to pass beta (the side to move from beta 1 up, its
// opponent up to beta 0) has, besides bishops that miss the promotion square of its rook pawns,
// nothing but those pawns, and the other king holds that corner.
template <int Us> bool bishop_ending_draw(int beta) {
  const bool white_must_win = (Us == WHITE) == (beta >= 1);
  return white_must_win ? wrong_bishop_draw_w() : wrong_bishop_draw_b();
}

// Flags of the null move's child: the other node kind, off the first line when this node is an
// expected cut node, and no second null move in a row.
uint32_t null_child_flags(uint32_t flags) {
  uint32_t t = (flags ^ NODE_CUT) | NODE_NO_NULL;
  if (flags & NODE_CUT) t &= ~NODE_FIRST_LINE;
  return t;
}

// Verification (from depth 18), threat pre-test and null-move search. True with *result set when
// the null move proves the node.
template <int Us> bool null_move_fails_high(DeepNode& n, int* result) {
  constexpr int Them = 1 - Us;
  const int beta = n.beta, depth = n.depth, static_eval = n.record->static_eval;
  if (depth >= 18) {
    // Deep down a null move can hide a zugzwang: a shallower real search must reach beta first.
    if (same_position_search<Us>(n, beta, depth - 12, n.excluded, n.flags | NODE_NO_NULL) < beta) return false;
    if (n.hash_rank <= depth - 12) n.hash_move = n.record->move;
  }
  PlyRecord* child = n.record + 1;
  const uint32_t flags = null_child_flags(n.flags);
  UndoRecord undo;
  make_null_move<Us>(n.record, &undo);
  // The opponent, allowed two moves in a row, must stay below beta's mirror image by 40.
  const bool threat = 40 - null_move_reply<Them>(41 - beta, depth - 14, child, flags, n.credit) < beta;
  int score = 0;
  if (!threat) {
    const int reduction = 8 + null_move_margin_steps(static_eval, beta) + (depth >= 16);
    const int d = depth - reduction == 1 ? 2 : depth - reduction;
    score = -null_move_reply<Them>(1 - beta, d, child, flags, n.credit);
  }
  unmake_null_move(&undo);
  if (threat || score < beta) return false;
  if (!n.hash_move) store_hash_lower_marked(n.key, 0, depth, score + HASH_SCORE_BIAS, expected_all_node(n.flags));
  *result = score;
  return true;
}

// Is the hash move far better than every other move? Searched without it, shallower and 30 lower.
// A singular hash move is extended by 2 half plies, or close to the root by what the parent took
// off this node plus 2. True when the node must fail low at once instead: a parent that reduced
// this node then searches it again at its full depth.
template <int Us> bool singular_test_fails_low(DeepNode& n) {
  const uint32_t without_hash_move = static_cast<uint32_t>(n.hash_move & SAME_MOVE_MASK);
  if (same_position_search<Us>(n, n.beta - 30, n.depth - 10, without_hash_move, NODE_NEUTRAL) >= n.beta - 30) {
    n.slot_move = n.record->move;
    return false;
  }
  n.record->extension = 3;
  n.singular = 2;
  const int k = n.parent_step;
  if (k > 2 && n.ply < 9) return true;
  if (k > 0 && (n.ply <= 3 || (n.ply <= 5 && two_plies_back(n.record)->extension == 3))) n.singular = k + 2;
  return false;
}

// First-line expected all nodes from depth 20: a series of narrow searches at depths 4, 6, ...
// up to depth - 12 finds the move that holds the best score near beta; it becomes the hash move
// (none when the first depth finds nothing).
template <int Us> Move probe_scores(const DeepNode& n) {
  const uint32_t flags = n.flags | NODE_NO_NULL | NODE_NEUTRAL;
  int s = n.beta;
  Move found = 0;
  for (int d = 4; d <= n.depth - 12; d += 2) {
    int lo = n.beta - 75, hi = n.beta + 20, v = s;
    found = 0;
    while (lo < v && v < hi) {
      const int r = same_position_search<Us>(n, v, d, 0, flags);
      if (r >= v) {
        found = n.record->move;
        lo = s = r;
        v = r + 5;
      } else {
        hi = r;
        v = r - 4;
      }
      if (lo >= hi - 5) break;
    }
    if (!found) break;
  }
  return found;
}

// Far below beta (below depth 20) only the hash move and the captures and checks are searched.
// Returns the count of searched moves to start from: such a node has not looked at every move and
// must never report that it has none.
int start_moves(DeepNode& n, MovePicker* picker) {
  const int gap = n.beta - n.record->static_eval;
  const int row = expected_cut_node(n.flags) ? 1 : 0;
  const bool tactical_only = n.depth < 20 && gap >= quiet_move_margin[row][n.depth / 2];
  n.half = gap > 100 ? 1 : 0;
  const int stage = tactical_only ? PICK_TACTICAL_HASH : n.depth >= 16 ? PICK_HASH_SLOTS : PICK_HASH;
  start_picker(picker, stage, n.hash_move, n.half);
  picker->include_pawn_captures = tactical_only && gap < pawn_capture_margin[row][n.depth / 2];
  picker->slot_move_1 = n.slot_move;
  picker->random_quiets = n.credit > 0;
  return tactical_only ? 1 : 0;
}

// A checking move goes to the in-check search half a ply shallower, less what its extension
// gives beyond the first half ply; a late one that fails high at an expected cut node is searched
// once more, extended.
template <int Us> int search_checking_move(const DeepNode& n, Move m, int extension) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = n.record + 1;
  const int credit = child_credit(m, n.credit);
  const uint32_t flags = child_flags(n.flags);
  const int c = n.depth - 1 + (extension > 0 ? extension - 1 : 0);
  int score = -search_check<Them>(1 - n.beta, c, child, 0, flags, n.depth - c, credit);
  if (score >= n.beta && check_extension_research(n.flags, n.searched, n.ply))
    score = -search_check<Them>(1 - n.beta, c + 3, child, 0, flags + NODE_EXT_UNIT, 0, credit);
  return score;
}

// A made non-checking move: reduced first when it is a late quiet move, at full depth when that
// fails high (or without reduction), and extended once more when a late move still fails high at
// an expected cut node.
template <int Us> int search_loop_move(const DeepNode& n, Move m, int extension, int picker_stage) {
  constexpr int Them = 1 - Us;
  PlyRecord* child = n.record + 1;
  const int credit = child_credit(m, n.credit);
  const uint32_t flags = child_flags(n.flags);
  const bool cut = expected_cut_node(n.flags);
  int red = 0;
  int score = n.beta;
  if (late_move_reducible(n.excluded, picker_stage, m, n.searched, n.flags)) {
    red = (cut ? 7 : 3) + (n.depth >= 16) + (n.searched >= 12);
    const int d = n.depth + extension - red;
    score = -search_zero_window_child<Them>(1 - n.beta, d - 2, false, child, red - extension + 2, credit, flags);
  }
  if (cut && n.searched >= 7 && red > 0) extension -= 2;
  if (score >= n.beta) {
    const int d = n.depth + extension;
    score = -search_zero_window_child<Them>(1 - n.beta, d - 2, false, child, 2 - extension, credit, flags);
  }
  if (score >= n.beta && late_extension_research(n.flags, n.searched, n.ply)) {
    const ResearchStep step = late_extension_step(n.depth, n.flags);
    score = -search_zero_window_child<Them>(1 - n.beta, step.depth, false, child, 0, credit, step.flags);
  }
  return score;
}

// After the hash move (or a slot move) failed at an expected cut node from depth 16, the main
// process and child 3 look for another move that reaches beta; the picker hands it out next.
template <int Us> void find_alternative(const DeepNode& n, Move m, MovePicker* picker) {
  if ((is_child && process_index != 3) || n.depth < 16 || !(n.flags & NODE_CUT) || n.excluded || !(m & PICK_MARK) ||
      picker->slot_move_1 || n.singular)
    return;
  const uint32_t without_m = static_cast<uint32_t>(m & SAME_MOVE_MASK);
  if (same_position_search<Us>(n, n.beta, n.depth - 10, without_m, n.flags) >= n.beta)
    picker->slot_move_1 = n.record->move;
}

// The move loop. True with *result set when the node ends inside it (a fail high, or a deciding
// hash entry found after a move).
template <int Us> bool move_loop_ends_node(DeepNode& n, int* result) {
  constexpr int Them = 1 - Us;
  MovePicker picker;
  n.searched = start_moves(n, &picker);
  const int exchange_depth_limit = expected_cut_node(n.flags) ? 16 : 14;
  bool quiets_warmed = false;
  while (Move m = next_move<Us>(&picker, n.record)) {
    warm_quiet_lines_once(&picker, &quiets_warmed);
    if (is_excluded_move(m, n.excluded)) continue;
    if (reversal_skip(m, n.record, n.beta)) {
      n.searched++;
      continue;
    }
    if (exchange_prunable<Us>(m, n.depth, exchange_depth_limit, n.record)) {
      n.pruned = true;
      continue;
    }
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    const bool gives_check = king_attacked<Them>();
    if (gives_check) m |= MOVE_CHECK;
    n.record->move = m;
    // Only the hash move carries the singular extension.
    if ((m & ZW_HASH_MOVE_MARK) != ZW_HASH_MOVE_MARK) n.singular = 0;
    const int extension = n.singular + passed_pawn_extension<Us>(m);
    const int score =
        gives_check ? search_checking_move<Us>(n, m, extension) : search_loop_move<Us>(n, m, extension, picker.stage);
    unmake_move<Us>(m, &undo);
    n.searched++;
    // Another process, or this node's own subtree, may have stored a deciding entry meanwhile.
    if (reprobe_cut(n.key, n.beta, n.depth, n.flags, result)) return true;
    if (score >= n.beta) {
      *result = fail_high_store<Us>(n.key, m, n.depth, score, n.record, n.half, n.flags);
      return true;
    }
    after_failed_move<Us>(m, n.depth, n.half, &n.flags);
    find_alternative<Us>(n, m, &picker);
  }
  return false;
}

template <int Us>
int scout_deep_node(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags,
                    int parent_step, int tactical_credit) {
  record->move = 0;
  record->extension = 1;
  record->depth = depth;
  DeepNode n{beta, depth, tactical_credit, parent_step, ply_index(record), record, excluded, node_flags,
             probe_key<Us>(excluded), 0, -1, 0, 0, 0, 0, false};
  if (n.ply > MAX_PLY) return 0;
  if (position.halfmove_clock >= (goe_mode ? 40 : 100) || repetition_draw()) return 0;
  if (bishop_ending_draw<Us>(beta)) return 0;

  const ZeroWindowProbe probe = probe_zero_window<Us>(n.key, beta, depth, n.flags, record);
  if (probe.cut) return probe.score;
  n.hash_move = probe.hash_move;
  n.hash_rank = probe.hash_rank;

  // After a null move the parent has left its evaluation and attack maps in this record.
  if ((record - 1)->move != 0) static_eval_full<Us>(record);
  n.flags = release_first_line(n.flags, record, probe);

  if (depth >= tb_min_depth && board_piece_count() <= tb_max_pieces) {
    int table_score = 0;
    if (tb_probe(&table_score, Us)) return table_score;
  }

  int result;
  if (null_move_allowed<Us>(probe, n.flags, record->static_eval, beta) && null_move_fails_high<Us>(n, &result))
    return result;

  if (!n.hash_move && (n.flags & NODE_CUT) && same_position_search<Us>(n, beta, depth - 4, excluded, n.flags) >= beta)
    n.hash_move = record->move;

  if (depth >= 18 && n.hash_move && (n.flags & NODE_CUT) && !excluded && singular_test_fails_low<Us>(n))
    return beta - 1;

  if (depth >= 20 && expected_all_node(n.flags) && (n.flags & NODE_FIRST_LINE) && !excluded)
    n.hash_move = probe_scores<Us>(n);

  if (move_loop_ends_node<Us>(n, &result)) return result;
  // Nothing searched: a stalemate (or every move excluded or illegal) is a draw. Moves dropped by
  // the exchange test were judged to stay below beta, and that is all the node may claim.
  if (n.searched == 0) return n.pruned ? beta - 1 : 0;
  store_hash_upper_marked(n.key, static_cast<uint32_t>(n.hash_move), depth, beta - 1 + HASH_SCORE_BIAS,
                          expected_cut_node(n.flags));
  return beta - 1;
}

}  // namespace

int search_scout_deep_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags,
                        int parent_step, int tactical_credit) {
  return scout_deep_node<WHITE>(beta, depth, record, excluded, node_flags, parent_step, tactical_credit);
}
int search_scout_deep_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags,
                        int parent_step, int tactical_credit) {
  return scout_deep_node<BLACK>(beta, depth, record, excluded, node_flags, parent_step, tactical_credit);
}
