// Rules shared by the two searches that run the full machinery of a principal-variation node:
// the PV search and the re-search that verifies a fail high before it. Extensions, pruning of
// quiet moves, the tablebase score, check evasions, the singular test of the hash move and the
// exact entry that another process may store while the node is searched.
#pragma once
#include <algorithm>
#include <cstdint>

#include "search/futility_table.h"
#include "search/node_searches.h"
#include "search/phase_settings.h"
#include "search/pv_search_colour.h"
#include "frontend/globals.h"
#include "tablebase/tb_services.h"

namespace pv_rules {

using namespace by_colour;

constexpr uint64_t HASH_MOVE_MARK = 0x8000008000000000ULL;  // bits 63 and 39
constexpr uint64_t TACTICAL_KEY_BITS = 0xfffe000000000000ULL;
constexpr uint64_t REVERSAL_KEEP_BITS = 0x2952000000000000ULL;
constexpr uint64_t EXCHANGE_EXEMPT_BITS = 0xad5a000000210200ULL;
constexpr uint64_t FUTILITY_EXEMPT_BITS = 0xad5f000040000200ULL;
constexpr uint64_t NON_CAPTURE_TEST_BITS = 0x2d52000000000000ULL;
constexpr uint64_t QUIET_TEST_BITS = 0x7b7e000000000000ULL;
constexpr uint64_t HISTORY_EXEMPT_BITS = (1ULL << 50) | (1ULL << 58);
constexpr int FUTILITY_COLUMNS = 128;

// Pawn moves of the side by how far they have come: from its fifth rank on, and to its fourth.
template <int Us> bool pawn_from_fifth_rank(Move m) {
  return Us == WHITE ? (m & 0x81c0) == 0x80c0 : (m & 0x81c0) == 0xc0;
}
template <int Us> bool pawn_to_fourth_rank(Move m) {
  if (move_piece_type(m) != TYPE_PAWN) return false;
  return Us == WHITE ? move_to(m) >= 24 : move_to(m) < 40;
}

// A pawn of the side landing on s can neither be stopped by enemy pawns ahead nor taken
// without being retaken.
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

// The made move m takes back on the square of the opponent's last move after the opponent's
// move had dropped the evaluation by more than 50.
inline bool recaptures_after_drop(Move m, const PlyRecord* record) {
  const PlyRecord* prev = record - 1;
  return move_to(m) == move_to(prev->move) && record->static_eval + 50 < -prev->static_eval;
}

// The made move m is worth one more half ply: a check, a capture, any move of a node in check
// in the middle game, or a safe pawn to the fourth rank.
template <int Us> bool tactical_extension(Move m, bool gives_check, bool in_check) {
  return gives_check || position.captured_code || (in_check && material_phase >= 2) ||
         (pawn_to_fourth_rank<Us>(m) && pawn_test<Us>(move_to(m)));
}

// Extension of a made move by the first rule that holds: 2 half plies for a recapture of the
// hash move after a drop of the evaluation and for a safe advanced pawn, 1 for checks,
// captures, in-check nodes in the middle game and a safe pawn to the fourth rank.
template <int Us>
int move_extension(Move m, bool gives_check, bool in_check, const PlyRecord* record) {
  if ((m & HASH_MOVE_MARK) == HASH_MOVE_MARK && recaptures_after_drop(m, record)) return 2;
  if (pawn_from_fifth_rank<Us>(m) && pawn_test<Us>(move_to(m))) return 2;
  return tactical_extension<Us>(m, gives_check, in_check) ? 1 : 0;
}

// New depth of the child after the made move m; the first searched move takes the node's
// first-move extension e1, which is then used up.
template <int Us>
int child_depth(Move m, bool gives_check, bool in_check, const PlyRecord* record, int depth, int* e1) {
  const int d = std::max(depth - 2 + move_extension<Us>(m, gives_check, in_check, record), depth - 2 + *e1);
  *e1 = 0;
  return d;
}

// Tablebase score of the position counted from the root: mate distances are corrected by the
// ply index p.
template <int Us> int tablebase_score(int p, bool* hit) {
  int v = 0;
  *hit = tb_probe(&v, Us) != 0;
  if (v < -TB_MATE_THRESHOLD) return v + p;
  if (v > TB_MATE_THRESHOLD) return v - p;
  return v;
}

// A decoded entry move that would leave the own king attacked, or castle out of or through
// check, is no move, as a square pair the decoder refuses is: an entry of another position, a
// post or a loaded image can hold one. The test leaves no trace on the search: the node count,
// the node hook's timing and the piece the last move took (which a make sets and its unmake
// does not restore, and which the node reads after its probe) stay as they were.
template <int Us> Move legal_entry_move(Move m) {
  if (!m) return 0;
  const int64_t countdown = node_countdown;
  const int captured = position.captured_code;
  const bool legal = move_is_legal<Us>(m);
  node_countdown = countdown;
  position.captured_code = captured;
  return legal ? m : 0;
}

// Hash-move rank rule: an entry's move ranks by the entry's depth when it is a lower bound and
// as 2 otherwise; a move of higher rank than any seen so far becomes the hash move (0 when it
// does not decode here or is not legal here) and is written into the node's record.
template <int Us> void rank_hash_move(HashEntry e, int* best_rank, Move* hm, PlyRecord* record) {
  const int rank = hash_entry_is_lower(e) ? hash_entry_depth(e) : 2;
  if (!hash_entry_move(e) || rank <= *best_rank) return;
  *hm = legal_entry_move<Us>(decode_hash_move<Us>(hash_entry_move(e)));
  record->move = *hm;
  *best_rank = rank;
}

// Reversal of the own move two plies back (while the reversal bound allows it), a lost
// exchange or futility against `bound`: a quiet move that is not worth making at this depth.
template <int Us>
bool prune_before_move(Move m, bool reversal_allowed, int bound, int depth, int quiets_searched,
                       const PlyRecord* record, Move own_earlier, uint64_t from_bit) {
  if (reversal_allowed && own_earlier && move_from(m) == move_to(own_earlier) &&
      move_to(m) == move_from(own_earlier) && !is_capture(own_earlier) && !(m & REVERSAL_KEEP_BITS) &&
      position.halfmove_clock >= 2)
    return true;
  if (depth > 8) return false;
  if (!(m & EXCHANGE_EXEMPT_BITS) && (record->recapture_mask & from_bit) &&
      !see_gate<Us>(move_to(m), position.occupied & ~from_bit, record->recapture_mask, (int)(m & MOVE_VALUE_MASK)))
    return true;
  return !(m & FUTILITY_EXEMPT_BITS) &&
         futility_table[depth + 3][std::min(quiets_searched, FUTILITY_COLUMNS - 1)] + gain<Us>(m) +
                 record->static_eval <
             bound;
}

// Picker of a principal-variation node: the hash move first and, from depth 12 on, the slot
// moves after it; slot_move_1 is kept, since internal deepening may have set it.
inline void set_up_node_picker(MovePicker* picker, Move hm, int history_half, bool random_quiets, int depth) {
  picker->index = 0;
  picker->deferred_count = 0;
  picker->hash_move = hm;
  picker->slot_move_2 = 0;
  picker->history_half = history_half;
  picker->random_quiets = random_quiets;
  picker->include_pawn_captures = false;
  picker->stage = depth < 12 ? PICK_HASH : PICK_HASH_SLOTS;
}

// Moves handed to a node's loop. Quiet moves not worth making are pruned, evasions never; and
// pruned moves are not lost: when the picker runs dry and nothing was searched, the first move
// pruning skipped is searched after all, so that pruning can never turn a node with legal moves
// into a mate, a stalemate or a bound beyond the scores the node can have.
struct MoveSource {
  MovePicker* picker;
  Move pruned_move;
  bool picker_done;
  bool in_check;
  Move own_earlier;  // the node's own move two plies back, for the reversal test
};

// The next move to search, 0 at the end; the pruning rules as in prune_before_move.
template <int Us>
Move next_to_search(MoveSource* source, PlyRecord* record, bool nothing_searched, bool reversal_allowed, int bound,
                    int depth, int quiets_searched) {
  for (;;) {
    Move m = source->picker_done ? 0 : next_move<Us>(source->picker, record);
    if (!m) {
      source->picker_done = true;
      if (!nothing_searched) return 0;
      m = source->pruned_move;
      source->pruned_move = 0;
      return m;
    }
    if (source->in_check || !prune_before_move<Us>(m, reversal_allowed, bound, depth, quiets_searched, record,
                                                   source->own_earlier, square_bit(move_from(m))))
      return m;
    if (!source->pruned_move) source->pruned_move = m;
  }
}

// Makes m for the search when it is legal (otherwise takes it back and returns false), marks a
// check in m and records m as the node's current move.
template <int Us> bool make_for_search(Move* m, UndoRecord* undo, PlyRecord* record, bool* gives_check) {
  if (!make_if_legal<Us>(*m, undo)) return false;
  *gives_check = king_attacked<1 - Us>();
  if (*gives_check) *m |= MOVE_CHECK;
  record->move = *m;
  return true;
}

// Evasions of a node in check, countermoves marked, handed out best first; returns their
// number (0: mated).
template <int Us> int prepare_evasions(MovePicker* picker, Move hm, int depth, Move previous) {
  gen_evasions<Us>(picker->moves, ~0ULL, hm, depth >= 12);
  if (!picker->moves[0]) return 0;
  mark_evasion_countermoves<Us>(picker->moves, previous);
  picker->stage = PICK_SORTED;
  return count_moves(picker->moves);
}
// First-move extension of a node in check: a single evasion keeps the full depth, one of two
// loses half a ply.
inline int evasion_first_extension(int evasions) { return evasions == 1 ? 2 : evasions == 2 ? 1 : 0; }

// What the singular test of the made hash move finds before any search: it may already earn an
// extension of its own, be illegal, or need the search against the alternatives.
enum class SingularCase { RECAPTURE, ADVANCED_PAWN, ILLEGAL, SEARCH };

// Classifies the made hash move hm (e1 becomes 1 for a tactical move, 2 for the two cases that
// need no search); on SEARCH the record's move is hm, for the search that follows.
template <int Us> SingularCase classify_singular(Move hm, bool hm_checks, bool in_check, PlyRecord* record, int* e1) {
  if (tactical_extension<Us>(hm, hm_checks, in_check)) *e1 = 1;
  if (recaptures_after_drop(hm, record)) {
    *e1 = 2;
    return SingularCase::RECAPTURE;
  }
  if (pawn_from_fifth_rank<Us>(hm) && pawn_test<Us>(move_to(hm))) {
    *e1 = 2;
    return SingularCase::ADVANCED_PAWN;
  }
  if (king_attacked<Us>()) return SingularCase::ILLEGAL;
  record->move = hm;
  return SingularCase::SEARCH;
}

// Zero-window search of the node itself without the excluded moves, by the node's depth band
// and check state.
template <int Us>
int exclusion_search(bool in_check, int bound, int d, PlyRecord* record, uint32_t excluded, int credit) {
  const uint32_t flags = NODE_NEUTRAL | NODE_FIRST_LINE;
  if (in_check) return search_check<Us>(bound, d, record, excluded, flags, 2, credit);
  if (d >= 12) return search_scout_deep<Us>(bound, d, record, excluded, flags, 2, credit);
  return search_scout<Us>(bound, d, record, excluded, flags, 2, credit);
}

// The exact entry that another process may have stored for this node while it was searched.
// Outside a child process an entry whose move is the hash move hm is passed over while neither
// the move just searched m nor the best move so far is hm (hm 0: every exact entry counts).
// The entry's move is 0 when it does not decode here or is not legal here.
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
    Move entry_move = legal_entry_move<Us>(decode_hash_move<Us>(hash_entry_move(e)));
    if (!is_child && hm && entry_move && same_move(entry_move, hm) && !same_move(m, hm) &&
        !(best_move && same_move(best_move, hm)))
      continue;
    return {true, entry_move, hash_entry_score(e)};
  }
  return {false, 0, 0};
}

}  // namespace pv_rules
