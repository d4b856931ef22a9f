// The PV search, written once for the side to move.
#include "search/pv_search.h"

#include <algorithm>
#include <cinttypes>
#include <type_traits>

#include "frontend/globals.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/futility_table.h"
#include "search/phase_settings.h"
#include "search/pv_sample_lines.h"
#include "search/pv_search_colour.h"
#include "search/node_searches.h"
#include "search/qsearch.h"
#include "tablebase/tb_services.h"

using namespace by_colour;

int root_pv_ply = 256;
int root_pv_bound = 0;
int posting_depth = 0;
uint32_t posting_ticks = 0;

static_assert(std::is_trivially_destructible_v<MovePicker>, "a longjmp leaves PV frames without unwinding");

namespace {

constexpr uint64_t HASH_MOVE_MARK = 0x8000008000000000ULL;  // bits 63 and 39
constexpr uint64_t TACTICAL_KEY_BITS = 0xfffe000000000000ULL;
constexpr uint64_t REVERSAL_KEEP_BITS = 0x2952000000000000ULL;
constexpr uint64_t EXCHANGE_EXEMPT_BITS = 0xad5a000000210200ULL;
constexpr uint64_t FUTILITY_EXEMPT_BITS = 0xad5f000040000200ULL;
constexpr uint64_t NON_CAPTURE_TEST_BITS = 0x2d52000000000000ULL;
constexpr uint64_t QUIET_TEST_BITS = 0x7b7e000000000000ULL;
constexpr uint64_t HISTORY_EXEMPT_BITS = (1ULL << 50) | (1ULL << 58);
constexpr int FUTILITY_COLUMNS = 128;

int clamp_to_ply(int score, int p) { return std::clamp(score, p - 8159, 8160 - p); }

// Pawn moves of the side by how far they have come: from its fifth rank on, and to its fourth.
template <int Us> bool pawn_from_fifth_rank(Move m) {
  return Us == WHITE ? (m & 0x81c0) == 0x80c0 : (m & 0x81c0) == 0xc0;
}
template <int Us> bool pawn_to_fourth_rank(Move m) {
  if (move_piece_type(m) != TYPE_PAWN) return false;
  return Us == WHITE ? move_to(m) >= 24 : move_to(m) < 40;
}
template <int Us> bool pawn_test(int square);

// Extension of a made move by the first rule that holds: 2 half plies for a recapture of the
// hash move after a drop of the evaluation and for a safe advanced pawn, 1 for checks,
// captures, in-check nodes in the middle game and a safe pawn to the fourth rank.
template <int Us>
int move_extension(Move m, bool gives_check, bool in_check, const PlyRecord* record) {
  const PlyRecord* prev = record - 1;
  if (move_to(m) == move_to(prev->move) && (m & HASH_MOVE_MARK) == HASH_MOVE_MARK &&
      record->static_eval + 50 < -prev->static_eval)
    return 2;
  if (pawn_from_fifth_rank<Us>(m) && pawn_test<Us>(move_to(m))) return 2;
  if (gives_check || position.captured_code || (in_check && material_phase >= 2) ||
      (pawn_to_fourth_rank<Us>(m) && pawn_test<Us>(move_to(m))))
    return 1;
  return 0;
}

template <int Us> bool pawn_test(int s) {
  constexpr int Them = 1 - Us;
  const uint64_t own_pawns = pieces<Us>(WHITE_PAWN);
  const uint64_t enemy_pawns = pieces<Them>(WHITE_PAWN);
  const int file = file_of(s), rank = rank_of(s);
  uint64_t files = file_masks[file];
  if (file > 0) files |= file_masks[file - 1];
  if (file < 7) files |= file_masks[file + 1];
  // Ranks two ahead of s and beyond, towards the enemy.
  uint64_t ahead;
  if (Us == WHITE) ahead = rank + 2 <= 7 ? ~0ULL << (8 * (rank + 2)) : 0;
  else ahead = rank - 2 >= 0 ? ~0ULL >> (8 * (9 - rank)) : 0;
  const int front = Us == WHITE ? s + 8 : s - 8;
  uint64_t blockers = files & ahead;
  if (front >= 0 && front < 64) blockers |= square_bit(front);
  if (blockers & enemy_pawns) return false;
  // Squares an enemy pawn would take from, and squares an own pawn would defend from.
  const uint64_t attackers = Us == WHITE ? pawn_attacks_w[s] : pawn_attacks_b[s];
  const uint64_t defenders = Us == WHITE ? pawn_attacks_b[s] : pawn_attacks_w[s];
  if ((attackers & enemy_pawns) != attackers) return !(attackers & enemy_pawns) || (defenders & own_pawns);
  return (defenders & own_pawns) == defenders;
}

constexpr uint64_t LIGHT_SQUARES = 0x55aa55aa55aa55aaULL;

template <int Us> bool wrong_bishop_draw() {
  constexpr int Them = 1 - Us;
  if (pieces<Us>(WHITE_KNIGHT) | pieces<Us>(WHITE_ROOK) | pieces<Us>(WHITE_QUEEN)) return false;
  const uint64_t pawns = pieces<Us>(WHITE_PAWN);
  const uint64_t bishops = pieces<Us>(WHITE_BISHOP);
  const uint64_t enemy_king = square_bit(king_square<Them>());
  // The h-pawn promotes on h8 (dark) for White and h1 (light) for Black; the a-pawn the reverse.
  const uint64_t h_corner = Us == WHITE ? 0xc0c0000000000000ULL : 0xc0c0ULL;
  const uint64_t a_corner = Us == WHITE ? 0x0303000000000000ULL : 0x0303ULL;
  const uint64_t h_wrong = Us == WHITE ? LIGHT_SQUARES : ~LIGHT_SQUARES;
  const bool h_case = (pawns & ~FILE_H) == 0 && (bishops & h_wrong) && !(bishops & ~h_wrong) && (enemy_king & h_corner);
  const bool a_case = (pawns & ~FILE_A) == 0 && bishops && !(bishops & h_wrong) && (enemy_king & a_corner);
  return h_case || a_case;
}

template <int Us> int tablebase_score(int p, bool* hit) {
  int v = 0;
  *hit = tb_probe(&v, Us) != 0;
  if (v < -TB_MATE_THRESHOLD) return v + p;
  if (v > TB_MATE_THRESHOLD) return v - p;
  return v;
}

// Reversal of the own move two plies back, a lost exchange or futility: a quiet move that is
// not worth making at this depth.
template <int Us>
bool prune_before_move(Move m, int alpha, int depth, int quiets_searched, const PlyRecord* record, Move own_earlier,
                       uint64_t from_bit) {
  if (alpha >= 0 && own_earlier && move_from(m) == move_to(own_earlier) && move_to(m) == move_from(own_earlier) &&
      !is_capture(own_earlier) && !(m & REVERSAL_KEEP_BITS) && position.halfmove_clock >= 2)
    return true;
  if (depth > 8) return false;
  if (!(m & EXCHANGE_EXEMPT_BITS) && (record->recapture_mask & from_bit) &&
      !see_gate<Us>(move_to(m), position.occupied & ~from_bit, record->recapture_mask, (int)(m & MOVE_VALUE_MASK)))
    return true;
  return !(m & FUTILITY_EXEMPT_BITS) &&
         futility_table[depth + 3][std::min(quiets_searched, FUTILITY_COLUMNS - 1)] + gain<Us>(m) +
                 record->static_eval <
             alpha;
}

// The exact entry that another process may have stored for this node while it was searched.
struct TakenEntry {
  bool found;
  Move move;
  int score;
};

template <int Us> TakenEntry exact_entry(uint64_t key, int depth, Move hm, Move m, Move best_move) {
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key) || !hash_entry_is_exact(e) || hash_entry_depth(e) < depth) continue;
    Move entry_move = decode_hash_move<Us>(hash_entry_move(e));
    if (!is_child && hm && entry_move && same_move(entry_move, hm) && !same_move(m, hm) &&
        !(best_move && same_move(best_move, hm)))
      continue;
    return {true, entry_move, hash_entry_score(e)};
  }
  return {false, 0, 0};
}

void send_posting_line(int depth, int best, Move best_move, const PlyRecord* record) {
  if (!(depth >= posting_depth || tick_count() - posting_ticks > 500) || best < -499 || best > 499) return;
  posting_depth = depth;
  posting_ticks = tick_count();
  send_line_always("posting %d %d %" PRIx64 " %s", depth, best, position.key, move_text(best_move));
  log_note("post info %s", build_sample_text(3, false, record, best_move));
}

}  // namespace

template <int Us> int search_pv(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind) {
  constexpr int Them = 1 - Us;
  if (depth <= 1)
    return in_check ? qsearch_pv_check<Us>(alpha, beta, 0, record) : qsearch_pv<Us>(alpha, beta, 0, record);
  record->move = 0;
  record->extension = 0;
  record->move_figurine[0] = 0;
  record->depth = depth;
  const int p = ply_index(record);
  if (p > MAX_PLY) return 0;
  if (position.halfmove_clock >= (goe_mode ? 40 : 100)) return 0;
  if (repetition_draw()) return 0;

  // Hash probe: the deepest-ranked move, and cut-offs by exact entries (any depth) or bounds
  // (shallow nodes only); mate scores are only trusted inside a non-mate window edge.
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  Move hm = 0;
  int best_rank = -1;
  int deepest = -32;
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    const int d = hash_entry_depth(e);
    deepest = std::max(deepest, d);
    const int rank = hash_entry_is_lower(e) ? d : 2;
    if (hash_entry_move(e) && rank > best_rank) {
      hm = decode_hash_move<Us>(hash_entry_move(e));
      record->move = hm;
      best_rank = rank;
    }
    const int s = std::clamp(hash_entry_score(e), -8001, 8001);
    const bool low_guard = s < -MATE_THRESHOLD && alpha < -MATE_THRESHOLD;
    const bool high_guard = s > MATE_THRESHOLD && beta > MATE_THRESHOLD;
    if (hash_entry_is_exact(e) && d >= depth && !low_guard && !high_guard) {
      refresh_hash_age(e, bucket + slot);
      return s;
    }
    if (depth <= 5 && d >= depth) {
      if (hash_entry_is_lower(e) && s >= beta && !high_guard) return s;
      if (hash_entry_is_upper(e) && s < beta && !low_guard) {
        if (s <= alpha) return s;
        beta = s;
      }
    }
  }

  record->static_eval = evaluate_for<Us>(record);
  learn_gain<Us>(record);

  if (depth >= tb_min_depth && board_piece_count() <= tb_max_pieces) {
    bool hit;
    int v = tablebase_score<Us>(p, &hit);
    if (hit) return v;
  }

  MovePicker picker;
  picker.slot_move_1 = 0;
  // Internal iterative deepening when the table knows too little about this node.
  if (hm ? deepest < depth - 10 : deepest < depth - 2) {
    if (depth >= 12) {
      int r1 = search_pv<Us>(alpha, beta + 500, depth - 8, in_check, record, 0);
      hm = record->move;
      if (r1 > alpha) {
        int r2 = search_pv<Us>(alpha, beta, depth - 4, in_check, record, 0);
        if (r2 > alpha && record->move && !same_move(record->move, hm)) {
          picker.slot_move_1 = hm;
          hm = record->move;
        }
      }
    } else {
      search_pv<Us>(alpha, beta, depth - 2, in_check, record, 0);
      hm = record->move;
    }
    record->extension = 0;
    record->depth = depth;
  }

  const int hh = alpha - record->static_eval > 100 ? 1 : 0;
  picker.index = 0;
  picker.deferred_count = 0;
  picker.hash_move = hm;
  picker.slot_move_2 = 0;
  picker.history_half = hh;
  picker.random_quiets = true;
  picker.include_pawn_captures = false;
  picker.stage = depth < 12 ? PICK_HASH : PICK_HASH_SLOTS;
  int e1 = 0;

  const Move previous = (record - 1)->move;
  if (in_check) {
    gen_evasions<Us>(picker.moves, ~0ULL, hm, depth >= 12);
    if (!picker.moves[0]) return p - MATE_VALUE;
    mark_evasion_countermoves<Us>(picker.moves, previous);
    const int evasions = count_moves(picker.moves);
    if (evasions == 1) {
      record->extension = 4;
      e1 = 2;
    } else if (evasions == 2) {
      e1 = 1;
    }
    picker.stage = PICK_SORTED;
  }

  // Singular test of the hash move: is it clearly better than every alternative?
  if (depth >= 16 && hm && e1 < 2) {
    UndoRecord undo;
    make_move<Us>(hm, &undo);
    bool searched = false;
    int o = 0;
    const bool hm_checks = king_attacked<Them>();
    if (hm_checks || position.captured_code || (in_check && material_phase >= 2) ||
        (pawn_to_fourth_rank<Us>(hm) && pawn_test<Us>(move_to(hm))))
      e1 = 1;
    if (move_to(hm) == move_to(previous) && record->static_eval + 50 < -(record - 1)->static_eval) {
      e1 = 2;
      record->extension = 4;
    } else if (pawn_from_fifth_rank<Us>(hm) && pawn_test<Us>(move_to(hm))) {
      e1 = 2;
    } else if (!king_attacked<Us>()) {
      record->move = hm;
      o = -search_pv<Them>(-beta, -alpha, depth - 12, hm_checks, record + 1, 0);
      searched = true;
    }
    unmake_move<Us>(hm, &undo);
    if (searched && o > alpha) {
      const uint32_t excluded = (uint32_t)(hm & 0xfc3f);
      const uint32_t flags = NODE_NEUTRAL | NODE_FIRST_LINE;
      auto exclusion = [&](int b, int d) {
        if (in_check) return search_check<Us>(b, d, record, excluded, flags, 2, 1);
        if (d >= 12) return search_scout_deep<Us>(b, d, record, excluded, flags, 2, 1);
        return search_scout<Us>(b, d, record, excluded, flags, 2, 1);
      };
      bool wide_singular = false;
      if (depth >= 26) {
        const int b = std::min(o - 80, 20000);
        if (exclusion(b, depth - 14) < b) {
          record->extension = 4;
          e1 = 2;
          wide_singular = true;
        }
      }
      if (!wide_singular) {
        const int b = o - 16;
        if (exclusion(b, depth - 10) < b) {
          record->extension = 2;
          e1 = 2;
        }
      }
      if (!picker.slot_move_1) picker.slot_move_1 = record->move;
    }
  }

  const int entry_alpha = alpha;
  int best = SCORE_FLOOR;
  Move best_move = 0;
  Move lead = hm;  // the node's line so far: the hash move, then each move that raised alpha
  const bool samples = sample_lines_on(depth, node_kind);
  int quiets_searched = 0;
  // The first legal move that pruning skipped: searched after all when nothing else was, so
  // that pruning can never turn a node with legal moves into a mate, a stalemate or a bound
  // beyond the scores the node can have.
  Move pruned_move = 0;
  bool picker_done = false;
  const Move own_earlier = (record - 2)->move;
  for (;;) {
    Move m = picker_done ? 0 : next_move<Us>(&picker, record);
    bool prunable = !in_check;
    if (!m) {
      picker_done = true;
      if (best != SCORE_FLOOR || !pruned_move) break;
      m = pruned_move;
      pruned_move = 0;
      prunable = false;
    }
    const uint64_t from_bit = square_bit(move_from(m));
    // Pruning of quiet moves before they are made. Evasions are never pruned.
    if (prunable && prune_before_move<Us>(m, alpha, depth, quiets_searched, record, own_earlier, from_bit)) {
      if (!pruned_move) pruned_move = m;
      continue;
    }
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    const bool gives_check = king_attacked<Them>();
    if (gives_check) m |= MOVE_CHECK;
    record->move = m;

    int d = depth - 2 + move_extension<Us>(m, gives_check, in_check, record);
    d = std::max(d, depth - 2 + e1);
    e1 = 0;

    const int credit = (m & TACTICAL_KEY_BITS) || in_check ? 1 : 0;
    PlyRecord* child = record + 1;
    int t;
    if ((m & HASH_MOVE_MARK) == HASH_MOVE_MARK || d <= 1) {
      t = -search_pv<Them>(-beta, -alpha, d, gives_check, child, node_kind);
    } else {
      t = -search_zero_window_child<Them>(-alpha, d, gives_check, child, depth - d, credit,
                                          NODE_CUT | NODE_FIRST_LINE);
      if (t > alpha && depth >= 16 && (beta >= alpha + 200 || node_kind != 0)) {
        if (samples) send_research_sample(Us, record, node_kind, false, lead, m, alpha, entry_alpha);
        t = -search_rescout<Them>(-alpha, d, gives_check, child, credit);
      }
      if (t > alpha) {
        if (samples) send_research_sample(Us, record, node_kind, true, lead, m, alpha, entry_alpha);
        t = -search_pv<Them>(-beta, -alpha, d, gives_check, child, 0);
      }
    }
    unmake_move<Us>(m, &undo);
    if (samples) send_move_sample(Us, record, node_kind, lead, m, t, best, alpha, beta, entry_alpha);

    if (depth >= 10) {
      TakenEntry taken = exact_entry<Us>(key, depth, hm, m, best_move);
      if (taken.found) {
        record->move = taken.move;
        if (alpha >= -MATE_THRESHOLD && beta <= MATE_THRESHOLD && taken.score >= -MATE_THRESHOLD &&
            taken.score <= MATE_THRESHOLD)
          return taken.score;
      }
    }
    if (t <= alpha && !(m & HISTORY_EXEMPT_BITS) && position.at(move_to(m)) == 0)
      history_decrease<Us>(m, depth, hh);

    if (t > best) {
      best = t;
      if (t >= 0 && wrong_bishop_draw<Us>()) {
        record->move = 0;
        return 0;
      }
      if (t > alpha) {
        if (t >= beta) {
          if (!(m & QUIET_TEST_BITS)) update_on_cutoff<Us>(m, depth, record, hh);
          store_hash_lower(key, (uint32_t)m, depth, t + HASH_SCORE_BIAS);
          return clamp_to_ply(t, p);
        }
        alpha = t;
        best_move = m;
        lead = m;
      }
    }
    if (!(m & NON_CAPTURE_TEST_BITS)) quiets_searched++;
    if (p < root_pv_ply) {
      root_pv_ply = p;
      root_pv_bound = (p & 1) ? (alpha == entry_alpha ? alpha - 25 : alpha) : -alpha;
    }
  }

  record->move = best_move;
  if (best == SCORE_FLOOR) return in_check ? p - MATE_VALUE : 0;
  if (!best_move) {
    store_hash_upper(key, 0, depth, best + HASH_SCORE_BIAS);
  } else {
    if (!(best_move & QUIET_TEST_BITS)) update_on_cutoff<Us>(best_move, depth, record, hh);
    store_hash_exact(key, (uint32_t)best_move, depth, best + HASH_SCORE_BIAS);
    if (slave_count != 0 && p < 10 && depth >= 20) send_posting_line(depth, best, best_move, record);
  }
  return clamp_to_ply(best, p);
}

template int search_pv<WHITE>(int, int, int, uint8_t, PlyRecord*, int);
template int search_pv<BLACK>(int, int, int, uint8_t, PlyRecord*, int);

int search_pv_w(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind) {
  return search_pv<WHITE>(alpha, beta, depth, in_check, record, node_kind);
}
int search_pv_b(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind) {
  return search_pv<BLACK>(alpha, beta, depth, in_check, record, node_kind);
}
bool pawn_test_w(int square) { return pawn_test<WHITE>(square); }
bool pawn_test_b(int square) { return pawn_test<BLACK>(square); }
bool wrong_bishop_draw_w() { return wrong_bishop_draw<WHITE>(); }
bool wrong_bishop_draw_b() { return wrong_bishop_draw<BLACK>(); }
