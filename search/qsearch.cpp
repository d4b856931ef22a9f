// The four quiescence searches, each written once for the side to move.
#include "search/qsearch.h"

#include <algorithm>
#include <type_traits>

#include "search/hash_table.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"

using namespace by_colour;

namespace {

// A longjmp out of the search skips these frames: they must hold nothing to destroy.
static_assert(std::is_trivially_destructible_v<UndoRecord>);

// Room for every capture and check a legal position can have (the lists of the generators end
// with 0), so that no crafted position can overrun a frame's list.
constexpr int QS_LIST_SIZE = 256;

constexpr uint64_t UNTESTED_CAPTURE_BITS = 0xa228000000010000ULL;  // victim classes, safe, hash mark
constexpr uint64_t TACTICAL_KEY_BITS = 0xfffe000000000000ULL;      // bits 49-63
constexpr uint64_t NON_INTERPOSING_BITS = 0xad52000000200000ULL;
constexpr uint64_t KEEPS_EVASION_BITS = 0xad56000000000200ULL;
constexpr uint64_t CAPTURE_BITS = 0x2d52000000000000ULL;
constexpr uint64_t BISHOP_TAKES_KNIGHT_MASK = 0x8000039000000ULL;
constexpr uint64_t BISHOP_TAKES_KNIGHT = 0x9000000ULL;
constexpr uint64_t ALL_SQUARES = ~0ULL;

template <int Us> void full_evaluation(PlyRecord* ply) {
  ply->static_eval = evaluate_for<Us>(ply);
  learn_gain<Us>(ply);
}

// The zero-window search's lazy static evaluation, in two halves around the hash probe. The
// node's hash line was asked for when the move was made and is mostly still on its way, so what
// the parent's record and the board decide comes first: the estimate, and where it will not do,
// evaluate itself. Its cache store and the learning wait for the hash words, so that a node that
// returns from the hash leaves no trace, and a cache entry of the position still wins as it would
// have kept evaluate from running. Only below the first quiescence ply: at depth 0 one such
// evaluation in five turns out unneeded (a hash cut or a cache entry), against one in ten below,
// and there the waste costs more than the wait it saves.
struct LazyEvaluation {
  bool inherited;  // after a null move: the record holds what the parent copied into it
  bool usable;     // the estimate will do
  bool early;      // evaluate ran already
  int material;
  int positional;  // the estimate's positional part
  int estimate;
  int score;       // evaluate's score, White's view
};

// evaluate without its cache store (with the cache pointer cleared for the call, evaluate's store
// finds no cache and stores nothing); finish_lazy_evaluation makes the store when it stands.
int evaluate_unstored(PlyRecord* ply) {
  uint32_t* const cache = eval_cache;
  eval_cache = nullptr;
  const int score = evaluate(ply);
  eval_cache = cache;
  return score;
}

template <int Us> LazyEvaluation start_lazy_evaluation(PlyRecord* ply, int beta, int depth) {
  LazyEvaluation l{};
  const PlyRecord* parent = ply - 1;
  l.inherited = parent->move == 0;
  if (l.inherited) return l;
  l.material = material_part_of(position.material_key, position.material_bias);
  l.positional = lazy_eval::estimate_positional<Us>(ply);
  l.estimate = lazy_eval::side_score<Us>(l.material, l.positional);
  l.usable = lazy_estimate_usable(l.estimate, beta, parent->estimated != 0, position.captured_code != 0,
                                  qsearch_lazy_low, qsearch_lazy_high);
  l.early = !l.usable && depth < 0;
  if (l.early) l.score = evaluate_unstored(ply);
  return l;
}

template <int Us> EvalForm finish_lazy_evaluation(PlyRecord* ply, const LazyEvaluation& l) {
  if (l.inherited) return EvalForm::inherited;
  int cached_positional;
  if (probe_eval_cache(position.key, Us, &cached_positional)) {
    lazy_eval::take_cached<Us>(ply, l.material, cached_positional);
    return EvalForm::cached;
  }
  if (l.usable) {
    lazy_eval::take_estimate(ply, l.positional, l.estimate);
    return EvalForm::estimated;
  }
  if (!l.early) {
    static_eval_full<Us>(ply);
    return EvalForm::full;
  }
  store_eval_cache(position.key, ply->side, ply->positional);
  ply->static_eval = Us == WHITE ? l.score : -l.score;
  learn_gain<Us>(ply);
  return EvalForm::full;
}

// Capture targets of the enemy that stay worth searching at `margin_below` under the bound:
// the pawns go first, then the minor pieces, then the rooks.
template <int Us> uint64_t delta_targets(int below) {
  constexpr int Them = 1 - Us;
  uint64_t targets = pieces<Them>();
  if (below > qsearch_delta_pawn) {
    targets &= ~pieces<Them>(WHITE_PAWN);
    if (below > qsearch_delta_minor) {
      targets &= ~(pieces<Them>(WHITE_KNIGHT) | pieces<Them>(WHITE_BISHOP));
      if (below > qsearch_delta_rook) targets &= ~pieces<Them>(WHITE_ROOK);
    }
  }
  return targets;
}

// Does the side to move attack an enemy pawn? The evaluation's own map where it ran, else
// the same test as the exact map.
template <int Us> bool attacks_enemy_pawn(const PlyRecord* ply, bool evaluated) {
  const uint64_t pawns = pieces<1 - Us>(WHITE_PAWN);
  if (evaluated) return ((Us == WHITE ? ply->attacks_w : ply->attacks_b) & pawns) != 0;
  return attacks_any_of<Us>(pawns);
}

// Searches a made move's child with the zero-window search its check state needs.
template <int Us> int zero_window_child(int beta, int depth, PlyRecord* ply, bool gives_check) {
  constexpr int Them = 1 - Us;
  return gives_check ? -qsearch_check<Them>(1 - beta, depth, ply + 1) : -qsearch<Them>(1 - beta, depth, ply + 1);
}

template <int Us> int full_window_child(int alpha, int beta, int depth, PlyRecord* ply, bool gives_check) {
  constexpr int Them = 1 - Us;
  return gives_check ? -qsearch_pv_check<Them>(-beta, -alpha, depth, ply + 1)
                     : -qsearch_pv<Them>(-beta, -alpha, depth, ply + 1);
}

// The take-back of the own move two plies before, neither move capturing.
bool takes_back(Move m, Move earlier) {
  return earlier && move_from(m) == move_to(earlier) && move_to(m) == move_from(earlier) && !is_capture(m) &&
         !is_capture(earlier);
}

}  // namespace

int qsearch_check_bonus(int below_beta) {
  if (below_beta <= 42) return 3;
  if (below_beta <= 90) return 2;
  if (below_beta <= 139) return 1;
  return 0;
}

template <int Us> int qsearch(int beta, int depth, PlyRecord* ply) {
  constexpr int Them = 1 - Us;
  if (ends_at_once(ply)) return 0;

  const LazyEvaluation lazy = start_lazy_evaluation<Us>(ply, beta, depth);

  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  Move hash_move = 0;
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    int s = hash_entry_score(e);
    if (hash_entry_is_lower(e) && s >= beta) return s;
    if (hash_entry_is_upper(e) && s < beta && hash_entry_depth(e) > depth) return s;
    if (hash_entry_move(e)) hash_move = decode_hash_move<Us>(hash_entry_move(e));
  }
  if (hash_move) warm_child_line(hash_move);

  // Static evaluation: inherited after a null move, else cached, estimated or full.
  const bool evaluated = finish_lazy_evaluation<Us>(ply, lazy) == EvalForm::full;
  const int e = ply->static_eval;
  if (depth <= -3 && e >= beta) return e;

  if (hash_move) {
    UndoRecord undo;
    if (make_if_legal<Us>(hash_move, &undo)) {
      ply->move = hash_move;
      int s = zero_window_child<Us>(beta, depth - 1, ply, king_attacked<Them>());
      unmake_move<Us>(hash_move, &undo);
      if (s >= beta) store_hash_lower(key, (uint32_t)hash_move, 2, s + HASH_SCORE_BIAS);
      return s;
    }
  }
  if (e >= beta) return e;

  const int below = beta - e;
  const uint64_t targets = delta_targets<Us>(below);
  const int allowance = depth + qsearch_check_bonus(below);
  const uint64_t check_squares = allowance > 0 ? ~pieces<Us>() : pieces<Them>();
  Move list[QS_LIST_SIZE];
  // Without the evaluation's maps none are built: the generator tests its few squares on the
  // board and the own attacks are asked directly below.
  const uint64_t recapture = evaluated ? gen_captures_checks<Us>(list, targets, ply, check_squares)
                                       : gen_captures_checks_unmapped<Us>(list, targets, ply, check_squares);
  warm_child_lines(list);

  int best = e;
  if (below > qsearch_delta_pawn && attacks_enemy_pawn<Us>(ply, evaluated)) best = e + qsearch_delta_pawn;

  const bool bishop_pair = (position.material_key >> (Us == WHITE ? 49 : 51)) & 1;
  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    const uint64_t from_bit = square_bit(move_from(m));
    if ((m & BISHOP_TAKES_KNIGHT_MASK) == BISHOP_TAKES_KNIGHT && bishop_pair &&
        !see_gate<Us>(move_to(m), position.occupied & ~from_bit, recapture, 0x20000))
      continue;
    if (!(m & UNTESTED_CAPTURE_BITS) &&
        !see_gate<Us>(move_to(m), position.occupied & ~from_bit, recapture, (int)(m & MOVE_VALUE_MASK)))
      continue;
    UndoRecord undo;
    make_move<Us>(m, &undo);
    ply->move = m;
    int s = zero_window_child<Us>(beta, depth - 1, ply, (m & MOVE_CHECK) != 0);
    unmake_move<Us>(m, &undo);
    if (s > best) {
      if (s >= beta) {
        store_hash_lower(key, (uint32_t)m, 2, s + HASH_SCORE_BIAS);
        return s;
      }
      best = s;
    }
    // With little allowance left one quiet check is enough.
    if (allowance <= 1 && !(m & TACTICAL_KEY_BITS)) break;
  }
  store_hash_upper(key, 0, 1, best + HASH_SCORE_BIAS);
  ply->move = 0;
  return best;
}

template <int Us> int qsearch_check(int beta, int depth, PlyRecord* ply) {
  constexpr int Them = 1 - Us;
  if (ends_at_once(ply)) return 0;
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    int s = hash_entry_score(e);
    if (hash_entry_is_lower(e) && s >= beta) return s;
    if (hash_entry_is_upper(e) && s < beta) return s;
  }
  const int e = Us == WHITE ? static_eval_estimated_w(ply) : static_eval_estimated_b(ply);

  // Never below being mated at this ply (see the in-check shallow search).
  const int mated_here = ply_index(ply) - MATE_VALUE;
  if (mated_here >= beta) return mated_here;
  int best;
  uint64_t targets;
  const bool captures_only = e + qsearch_check_margin < beta;
  if (captures_only) {
    best = e + qsearch_check_margin;
    targets = pieces<Them>();
  } else {
    best = std::max(std::min(e - 25, beta - 1), mated_here);
    targets = ALL_SQUARES;
  }
  Move list[EVASION_LIST_SIZE];
  gen_evasions<Us>(list, targets, 0, 0);
  warm_child_lines(list);
  const int p = ply_index(ply);
  if (!list[0] && !captures_only) return p - MATE_VALUE;
  const Move previous = (ply - 1)->move;
  mark_evasion_countermoves<Us>(list, previous);
  const int child_depth = count_moves(list) == 1 ? depth : depth - 1;
  const Move own_earlier = two_plies_back(ply)->move;

  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    if (!(m & NON_INTERPOSING_BITS) &&
        !see_gate<Us>(move_to(m), position.occupied & ~square_bit(move_from(m)), ALL_SQUARES,
                      (int)(m & MOVE_VALUE_MASK)))
      continue;
    if (beta > -12 && position.halfmove_clock >= 2 && takes_back(m, own_earlier)) continue;
    if (!(m & KEEPS_EVASION_BITS) && e + gain<Us>(m) - 2 < beta) continue;
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    ply->move = m;
    int s = zero_window_child<Us>(beta, child_depth, ply, king_attacked<Them>());
    unmake_move<Us>(m, &undo);
    if (s > best) {
      if (s >= beta) {
        if (!(m & CAPTURE_BITS)) update_evasion_countermove<Us>(m, previous, king_square<Us>());
        store_hash_lower(key, (uint32_t)m, 2, s + HASH_SCORE_BIAS);
        return s;
      }
      best = s;
    }
  }
  store_hash_upper(key, 0, 1, best + HASH_SCORE_BIAS);
  ply->move = 0;
  return best;
}

template <int Us> int qsearch_pv(int alpha, int beta, int depth, PlyRecord* ply) {
  constexpr int Them = 1 - Us;
  if (ends_at_once(ply)) return 0;

  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  Move hash_move = 0;
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    int s = hash_entry_score(e);
    // Mate scores beyond the window's own mate range are not trusted.
    const bool low_mate_guard = s < -MATE_THRESHOLD && alpha < -MATE_THRESHOLD;
    const bool high_mate_guard = s > MATE_THRESHOLD && beta > MATE_THRESHOLD;
    if (hash_entry_is_exact(e) && !low_mate_guard && !high_mate_guard) return s;
    if (hash_entry_is_lower(e) && s >= beta && !high_mate_guard) return s;
    if (hash_entry_is_upper(e) && hash_entry_depth(e) > depth && s <= alpha && !low_mate_guard) return s;
    hash_move = hash_entry_move(e) ? decode_hash_move<Us>(hash_entry_move(e)) : 0;
  }

  full_evaluation<Us>(ply);
  const int e = ply->static_eval;

  if (depth > -3 && hash_move) {
    UndoRecord undo;
    if (make_if_legal<Us>(hash_move, &undo)) {
      ply->move = hash_move;
      int s = full_window_child<Us>(alpha, beta, depth - 1, ply, king_attacked<Them>());
      unmake_move<Us>(hash_move, &undo);
      if (s >= beta && s > alpha) store_hash_lower(key, (uint32_t)hash_move, 2, s + HASH_SCORE_BIAS);
      return s;
    }
  }

  int best = e;
  int base;
  uint64_t targets = pieces<Them>();
  if (e > alpha) {
    if (e >= beta) return e;
    alpha = e;
    base = depth + 2;
  } else {
    base = depth;
    if (alpha - e > qsearch_delta_pawn) {
      targets = delta_targets<Us>(alpha - e);
      best = e + qsearch_delta_pawn;
    }
  }
  const int below = alpha - e;
  const int allowance = base + (below <= 42) + (below <= 90) + (below <= 139);
  const uint64_t check_squares = allowance > 0 ? ~pieces<Us>() : pieces<Them>();
  Move list[QS_LIST_SIZE];
  gen_captures_checks<Us>(list, targets, ply, check_squares);
  warm_child_lines(list);

  if (e + 45 <= alpha) ply->qs_margin = 36;
  if (e + ply->qs_margin > best && depth <= 0) best = e + ply->qs_margin;

  if (hash_move)
    for (Move* m = list; *m; m++)
      if (((*m ^ hash_move) & SAME_MOVE_MASK) == 0) *m |= 0xa228008000010000ULL;

  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    if (!(m & UNTESTED_CAPTURE_BITS) &&
        !see_gate<Us>(move_to(m), position.occupied & ~square_bit(move_from(m)), ply->recapture_mask,
                      (int)(m & MOVE_VALUE_MASK)))
      continue;
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    ply->move = m;
    int s = full_window_child<Us>(alpha, beta, depth - 1, ply, king_attacked<Them>());
    unmake_move<Us>(m, &undo);
    if (s > best) {
      best = s;
      if (s > alpha) {
        if (s >= beta) {
          store_hash_lower(key, (uint32_t)m, 2, s + HASH_SCORE_BIAS);
          return s;
        }
        alpha = s;
      }
    }
  }
  store_hash_upper(key, (uint32_t)hash_move, 1, best + HASH_SCORE_BIAS);
  ply->move = 0;
  return best;
}

template <int Us> int qsearch_pv_check(int alpha, int beta, int depth, PlyRecord* ply) {
  constexpr int Them = 1 - Us;
  if (ends_at_once(ply)) return 0;
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    int s = hash_entry_score(e);
    if (hash_entry_is_exact(e)) return s;
    if (hash_entry_is_lower(e) && s >= beta) return s;
    if (hash_entry_is_upper(e) && s <= alpha) return s;
  }
  full_evaluation<Us>(ply);
  const int e = ply->static_eval;
  const int p = ply_index(ply);

  int best;
  uint64_t targets;
  const bool captures_only = e + qsearch_check_margin < alpha;
  if (captures_only) {
    best = e + qsearch_check_margin;
    targets = pieces<Them>();
  } else {
    best = p - MATE_VALUE;
    targets = ALL_SQUARES;
  }
  Move list[EVASION_LIST_SIZE];
  gen_evasions<Us>(list, targets, 0, 0);
  warm_child_lines(list);
  if (!list[0] && !captures_only) return p - MATE_VALUE;
  const Move previous = (ply - 1)->move;
  mark_evasion_countermoves<Us>(list, previous);
  const int child_depth = count_moves(list) == 1 ? depth : depth - 1;

  for (int i = 0;; i++) {
    const Move m = select_largest(list, i);
    if (!m) break;
    UndoRecord undo;
    if (!make_if_legal<Us>(m, &undo)) continue;
    ply->move = m;
    int s = full_window_child<Us>(alpha, beta, child_depth, ply, king_attacked<Them>());
    unmake_move<Us>(m, &undo);
    if (s > best) {
      best = s;
      if (s > alpha) {
        if (s >= beta) {
          if (!(m & CAPTURE_BITS)) update_evasion_countermove<Us>(m, previous, king_square<Us>());
          store_hash_lower(key, (uint32_t)m, 2, s + HASH_SCORE_BIAS);
          return s;
        }
        alpha = s;
      }
    }
  }
  store_hash_upper(key, 0, 1, best + HASH_SCORE_BIAS);
  ply->move = 0;
  return best;
}

template int qsearch<WHITE>(int, int, PlyRecord*);
template int qsearch<BLACK>(int, int, PlyRecord*);
template int qsearch_check<WHITE>(int, int, PlyRecord*);
template int qsearch_check<BLACK>(int, int, PlyRecord*);
template int qsearch_pv<WHITE>(int, int, int, PlyRecord*);
template int qsearch_pv<BLACK>(int, int, int, PlyRecord*);
template int qsearch_pv_check<WHITE>(int, int, int, PlyRecord*);
template int qsearch_pv_check<BLACK>(int, int, int, PlyRecord*);

int qsearch_w(int beta, int depth, PlyRecord* ply) { return qsearch<WHITE>(beta, depth, ply); }
int qsearch_b(int beta, int depth, PlyRecord* ply) { return qsearch<BLACK>(beta, depth, ply); }
int qsearch_check_w(int beta, int depth, PlyRecord* ply) { return qsearch_check<WHITE>(beta, depth, ply); }
int qsearch_check_b(int beta, int depth, PlyRecord* ply) { return qsearch_check<BLACK>(beta, depth, ply); }
int qsearch_pv_w(int alpha, int beta, int depth, PlyRecord* ply) { return qsearch_pv<WHITE>(alpha, beta, depth, ply); }
int qsearch_pv_b(int alpha, int beta, int depth, PlyRecord* ply) { return qsearch_pv<BLACK>(alpha, beta, depth, ply); }
int qsearch_pv_check_w(int alpha, int beta, int depth, PlyRecord* ply) {
  return qsearch_pv_check<WHITE>(alpha, beta, depth, ply);
}
int qsearch_pv_check_b(int alpha, int beta, int depth, PlyRecord* ply) {
  return qsearch_pv_check<BLACK>(alpha, beta, depth, ply);
}
