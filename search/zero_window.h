// What the zero-window searches of depth 6 and more (the scout and the deep scout search) share:
// the node kinds and the flags handed to children, the probe key of a node with excluded moves,
// the hash probe with its node-kind cut rules, the null move, the passed-pawn extension and the
// move tests of their move loops.
#pragma once

#include <cstdint>
#include <cstring>

#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/move_picker.h"
#include "search/ply_record.h"
#include "search/pv_search.h"
#include "search/pv_search_colour.h"

// Move-word masks of the zero-window move loops.
constexpr uint64_t ZW_KEYED_BITS = 0xfffe000000000000ULL;             // a sort key above the quiet moves
constexpr uint64_t ZW_CAPTURE_BITS = 0x2d52000000000000ULL;           // captures and en passant
constexpr uint64_t ZW_NO_CUTOFF_UPDATE_BITS = 0x7b7e000000000000ULL;  // captures, promotions, other tactics
constexpr uint64_t ZW_HISTORY_KEEP_BITS = 0x0404000000000000ULL;      // promotion flag and en passant
constexpr uint64_t ZW_LMR_EXEMPT_BITS = 0xad5b000040000000ULL;        // never reduced
constexpr uint64_t ZW_EXCHANGE_EXEMPT_BITS = 0xad5a000000210000ULL;   // king moves, captures, keyed moves
constexpr uint64_t ZW_HASH_MOVE_MARK = 0x8000008000000000ULL;         // bits 63 and 39

// ---- node kinds and what the children get ---------------------------------------------------------

inline bool expected_cut_node(uint32_t flags) { return (flags & (NODE_CUT | NODE_NEUTRAL)) == NODE_CUT; }
inline bool expected_all_node(uint32_t flags) { return (flags & (NODE_CUT | NODE_NEUTRAL)) == 0; }
// Cut and all nodes alternate; the null-move ban is this node's alone.
inline uint32_t child_flags(uint32_t flags) { return (flags ^ NODE_CUT) & ~NODE_NO_NULL; }

// A move with a sort key above the quiet moves (hash and slot moves, captures, promotions ...).
inline bool is_keyed_move(Move m) { return (m & ZW_KEYED_BITS) != 0; }
// Random quiet ordering is allowed in a subtree only while tactical moves lead to it.
inline int child_credit(Move m, int credit) { return is_keyed_move(m) ? credit : credit - 1; }

// ---- the hash probe ---------------------------------------------------------------------------------

// A node that must not search up to two moves (from and to squares in the low and the high 16
// bits of `excluded`) keeps its own entries: the opponent king's keys on those four squares are
// mixed into the key. With nothing excluded they are the keys of square 0 twice and cancel.
template <int Us> inline uint64_t probe_key(uint32_t excluded) {
  if (!excluded) return position.key;
  const uint64_t* them_king = zobrist_pieces[WHITE_KING + (1 - Us) - 2];
  const Move first = excluded & 0xffff, second = excluded >> 16;
  return position.key ^ them_king[move_from(first)] ^ them_king[move_to(first)] ^ them_king[move_from(second)] ^
         them_king[move_to(second)];
}

// One entry of the position ends the node: deep enough, and on the bound's side of beta. A mark
// (the entry was stored at an expected cut node that failed low, or at an expected all node that
// failed high) keeps the entry from ending a node of the other expected kind or a neutral node;
// a node that must not make a null move takes a lower bound only with a move.
inline bool entry_cuts(HashEntry e, int beta, int depth, uint32_t flags) {
  if (hash_entry_depth(e) < depth) return false;
  const int score = hash_entry_score(e);
  if (hash_entry_is_lower(e) && score >= beta) {
    if (hash_entry_is_marked(e) && !expected_all_node(flags)) return false;
    return !(flags & NODE_NO_NULL) || hash_entry_move(e) != 0;
  }
  if (hash_entry_is_upper(e) && score < beta) return !hash_entry_is_marked(e) || expected_cut_node(flags);
  return false;
}

struct ZeroWindowProbe {
  bool cut;           // an entry ends the node with `score`
  int score;
  Move hash_move;     // 0 when none (or when the best-ranked entry's move is not playable)
  int hash_rank;      // rank of the entry the hash move came from, -1 when no entry had a move
  bool null_vetoed;   // an upper bound near this depth says the null move would fail
  int deepest_lower;  // largest stored depth of the lower-bound entries, 0 when none
  int deepest_upper;  // the same for the upper-bound entries
};

// The four entries of the node's bucket, in slot order. Every entry of the position offers its
// move by the rank rule (stored depth for a lower bound, else 2); the first entry that meets the
// cut rule ends the node and is kept young. The hash move is also written into record->move.
template <int Us>
ZeroWindowProbe probe_zero_window(uint64_t key, int beta, int depth, uint32_t flags, PlyRecord* record) {
  ZeroWindowProbe probe{false, 0, 0, -1, false, 0, 0};
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    const int stored = hash_entry_depth(e);
    const int rank = hash_entry_is_lower(e) ? stored : 2;
    if (hash_entry_move(e) && rank > probe.hash_rank) {
      probe.hash_move = by_colour::decode_hash_move<Us>(hash_entry_move(e));
      record->move = probe.hash_move;
      probe.hash_rank = rank;
    }
    if (entry_cuts(e, beta, depth, flags)) {
      refresh_hash_age(e, bucket + slot);
      probe.cut = true;
      probe.score = hash_entry_score(e);
      return probe;
    }
    if (hash_entry_is_upper(e) && stored >= depth - 4 && hash_entry_score(e) < beta) probe.null_vetoed = true;
    if (hash_entry_is_lower(e) && stored > probe.deepest_lower) probe.deepest_lower = stored;
    if (hash_entry_is_upper(e) && stored > probe.deepest_upper) probe.deepest_upper = stored;
  }
  return probe;
}

// The bucket read again after a move: the first entry that meets the cut rule, without touching
// its age. Another process or the subtree may have stored a deciding entry meanwhile.
inline bool reprobe_cut(uint64_t key, int beta, int depth, uint32_t flags, int* score) {
  const uint64_t bucket = hash_bucket_index(key);
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (hash_entry_matches(e, key) && entry_cuts(e, beta, depth, flags)) {
      *score = hash_entry_score(e);
      return true;
    }
  }
  return false;
}

// The picker generates the quiet moves only when their stage comes: their children's lines are
// asked for all at once as the first of them is handed out (which stands at index - 1).
inline void warm_quiet_lines_once(const MovePicker* picker, bool* warmed) {
  if (*warmed || (picker->stage != PICK_QUIETS && picker->stage != PICK_QUIETS_SLOTS)) return;
  warm_quiet_child_lines(&picker->moves[picker->index - 1]);
  *warmed = true;
}

// ---- first-line release and the null move ---------------------------------------------------------

// An expected all node on the first line that answers a null move, where the table knows a deeper
// fail high than fail low, stops counting as first line for its later children.
inline uint32_t release_first_line(uint32_t flags, const PlyRecord* record, const ZeroWindowProbe& probe) {
  if ((record - 1)->move == 0 && probe.deepest_lower > probe.deepest_upper && (flags & NODE_FIRST_LINE) &&
      !(flags & (NODE_CUT | NODE_NEUTRAL)))
    return flags & ~NODE_FIRST_LINE;
  return flags;
}

// A side with only king and pawns may be in zugzwang: no null move for it.
template <int Us> inline bool has_piece_besides_pawns() {
  using namespace by_colour;
  return (pieces<Us>(WHITE_KNIGHT) | pieces<Us>(WHITE_BISHOP) | pieces<Us>(WHITE_ROOK) | pieces<Us>(WHITE_QUEEN)) != 0;
}

template <int Us>
inline bool null_move_allowed(const ZeroWindowProbe& probe, uint32_t flags, int static_eval, int beta) {
  return !probe.null_vetoed && !(flags & NODE_NO_NULL) && static_eval >= beta && has_piece_besides_pawns<Us>();
}

// The further the static evaluation lies above beta, the more the null move is reduced (0 to 3).
inline int null_move_margin_steps(int static_eval, int beta) {
  return (static_eval >= beta + 30) + (static_eval >= beta + 50) + (static_eval >= beta + 150);
}

// Passes the move in place: the key history grows as for a move, the side key and any en-passant
// square leave the key, and the child record takes this node's evaluation (negated) and attack
// maps, which its search then uses without evaluating. record->move becomes 0, the null move.
template <int Us> inline void make_null_move(PlyRecord* record, UndoRecord* undo) {
  std::memcpy(undo, position.state(), sizeof(UndoRecord));
  if (position.history_count < KEY_HISTORY_SIZE) position.key_history[position.history_count] = position.key;
  position.history_count += 1;
  position.key ^= SIDE_KEY;
  if (position.ep_square) {
    position.key ^= zobrist_ep[position.ep_square & 7];
    position.ep_square = 0;
  }
  position.halfmove_clock += 1;
  record->move = 0;
  PlyRecord* child = record + 1;
  child->static_eval = -record->static_eval;
  child->positional = record->positional;
  child->estimated = record->estimated;
  child->attacks_w = record->attacks_w;
  child->attacks_b = record->attacks_b;
}

inline void unmake_null_move(const UndoRecord* undo) { std::memcpy(position.state(), undo, sizeof(UndoRecord)); }

// ---- mated scores from pruned nodes ---------------------------------------------------------------

// A node that left legal moves unsearched (pruned, skipped or never generated) has not shown that it
// is mated, however its searched moves ended: a mated best becomes the non-mate bound beta - 1, or,
// where beta - 1 is itself a mated score, the node's own non-mate estimate. Other scores pass as they
// are.
inline int unproven_mate_bound(int best, bool moves_left_out, int beta, int estimate) {
  if (!moves_left_out || best >= -MATE_THRESHOLD) return best;
  return beta - 1 >= -MATE_THRESHOLD ? beta - 1 : estimate;
}

// ---- the move loop ------------------------------------------------------------------------------

// One of the (up to two) moves the node must not search: same from and to squares.
inline bool is_excluded_move(Move m, uint32_t excluded) {
  const uint32_t squares = uint32_t(m & SAME_MOVE_MASK);
  return excluded && (squares == (excluded & SAME_MOVE_MASK) || squares == ((excluded >> 16) & SAME_MOVE_MASK));
}

// A pawn move from the own fifth rank on (Black: fourth) to a square where enemy pawns can
// neither stop the pawn nor take it without a retake is extended by one half ply.
template <int Us> inline int passed_pawn_extension(Move m) {
  const bool advanced = Us == WHITE ? (m & 0x81c0) == 0x80c0 : (m & 0x81c0) == 0xc0;
  if (!advanced) return 0;
  return (Us == WHITE ? pawn_test_w(move_to(m)) : pawn_test_b(move_to(m))) ? 1 : 0;
}

// The own move two plies back; a search called on the root's record has none.
inline Move move_two_plies_back(const PlyRecord* record) {
  return ply_index(record) >= 2 ? (record - 2)->move : 0;
}

// Taking back the own last move, neither of them capturing, after two reversible plies: when the
// side to move hopes for more than a draw it only loses time, and the node skips it.
inline bool reversal_skip(Move m, const PlyRecord* record, int beta) {
  return beta > 0 && position.halfmove_clock >= 2 && reverses_own_move(m, move_two_plies_back(record));
}

// A quiet piece move to a square where it is lost, at a depth up to `depth_limit`: not worth a
// search. Discovered-check candidates (outside the recapture mask) and checks far from the leaves
// are kept.
template <int Us> inline bool exchange_prunable(Move m, int depth, int depth_limit, const PlyRecord* record) {
  if ((m & ZW_EXCHANGE_EXEMPT_BITS) || depth > depth_limit || !(record->recapture_mask & square_bit(move_from(m))))
    return false;
  if (depth > 4 && (m & MOVE_CHECK)) return false;
  return by_colour::loses_exchange<Us>(m, record->recapture_mask);
}

// Late quiet moves are searched reduced first; at an expected cut node from the first on.
inline bool late_move_reducible(uint32_t excluded, int picker_stage, Move m, int searched, uint32_t flags) {
  if (excluded || (picker_stage != PICK_QUIETS && picker_stage != PICK_QUIETS_SLOTS) || (m & ZW_LMR_EXEMPT_BITS))
    return false;
  return searched >= 4 || expected_cut_node(flags);
}

// An expected cut node whose late move fails high was probably misjudged: the move is searched
// again, extended while the path has fewer than three such re-searches.
inline bool check_extension_research(uint32_t flags, int searched, int ply) {
  return searched >= 5 && expected_cut_node(flags) && ply < 50 && flags < NODE_EXT_LIMIT;
}
inline bool late_extension_research(uint32_t flags, int searched, int ply) {
  return expected_cut_node(flags) && searched >= 7 && ply < 100;
}
struct ResearchStep {
  int depth;
  uint32_t flags;
};
inline ResearchStep late_extension_step(int depth, uint32_t flags) {
  if (flags < NODE_EXT_LIMIT) return {depth + 2, child_flags(flags) + NODE_EXT_UNIT};
  return {depth, child_flags(flags)};
}

// A move reached beta: quiet moves teach the ordering tables, and the node stores a lower bound,
// marked at an expected all node. Returns the score.
template <int Us>
inline int fail_high_store(uint64_t key, Move m, int depth, int score, PlyRecord* record, int half, uint32_t flags) {
  if (!(m & ZW_NO_CUTOFF_UPDATE_BITS)) by_colour::update_on_cutoff<Us>(m, depth, record, half);
  store_hash_lower_marked(key, (uint32_t)m, depth, score + HASH_SCORE_BIAS, expected_all_node(flags));
  return score;
}

// A searched move stayed below beta (called after unmake): a quiet move loses history, and an
// expected cut node's later children no longer lie on the first line.
template <int Us> inline void after_failed_move(Move m, int depth, int half, uint32_t* flags) {
  if (position.at(move_to(m)) == 0 && !(m & ZW_HISTORY_KEEP_BITS)) by_colour::history_decrease<Us>(m, depth, half);
  if (*flags & NODE_CUT) *flags &= ~NODE_FIRST_LINE;
}
