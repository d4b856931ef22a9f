// Colour-generic access for the searches of this engine that are written once per colour:
// the generators, exchange tests, decoders and tables of the side `Us`, and small board tests.
#pragma once
#include <cstdint>

#include "eval/evaluate.h"
#include "position/attacks.h"
#include "position/gen_moves.h"
#include "position/exchange.h"
#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"
#include "eval/eval_tables.h"
#include "search/gain_tables.h"
#include "search/hash_table.h"
#include "search/move_picker.h"
#include "search/move_tables.h"
#include "search/node_hook.h"
#include "search/ply_record.h"

namespace by_colour {

template <int Us> inline uint64_t pieces() { return position.bitboards[Us]; }
template <int Us> inline uint64_t pieces(int white_code) { return position.bitboards[white_code + Us]; }
template <int Us> inline int king_square() { return position.king_square[Us]; }

// The king of `Us` is attacked in the current position.
template <int Us> inline bool king_attacked() {
  int k = position.king_square[Us];
  return k < 64 && attacks_square<1 - Us>(k, position.occupied);
}

template <int Us> inline uint64_t gen_first_phase(Move* list, PlyRecord* ply, Move hash_move, int half) {
  if constexpr (Us == WHITE) return gen_first_phase_w(list, ply, hash_move, half);
  else return gen_first_phase_b(list, ply, hash_move, half);
}
template <int Us> inline uint64_t gen_captures_checks(Move* list, uint64_t targets, PlyRecord* ply, uint64_t dest) {
  if constexpr (Us == WHITE) return gen_captures_checks_w(list, targets, ply, dest);
  else return gen_captures_checks_b(list, targets, ply, dest);
}
template <int Us>
inline uint64_t gen_captures_checks_unmapped(Move* list, uint64_t targets, PlyRecord* ply, uint64_t dest) {
  if constexpr (Us == WHITE) return gen_captures_checks_unmapped_w(list, targets, ply, dest);
  else return gen_captures_checks_unmapped_b(list, targets, ply, dest);
}
template <int Us> inline void gen_evasions(Move* list, uint64_t targets, Move hash_move, int all_promotions) {
  if constexpr (Us == WHITE) gen_evasions_w(list, targets, hash_move, all_promotions);
  else gen_evasions_b(list, targets, hash_move, all_promotions);
}
template <int Us> inline void gen_quiets(Move* run, PlyRecord* ply, int half) {
  if constexpr (Us == WHITE) gen_quiets_w(run, ply, half); else gen_quiets_b(run, ply, half);
}
template <int Us> inline void gen_quiets_unordered(Move* run, PlyRecord* ply, int half) {
  if constexpr (Us == WHITE) gen_quiets_unordered_w(run, ply, half); else gen_quiets_unordered_b(run, ply, half);
}
template <int Us> inline void gen_quiets_random_unordered(Move* run, PlyRecord* ply) {
  if constexpr (Us == WHITE) gen_quiets_random_unordered_w(run, ply); else gen_quiets_random_unordered_b(run, ply);
}
template <int Us> inline void gen_underpromotions(Move* list, PlyRecord* ply) {
  if constexpr (Us == WHITE) gen_underpromotions_w(list, ply); else gen_underpromotions_b(list, ply);
}
template <int Us> inline int see_gate(int square, uint64_t occupied, uint64_t allowed, int value) {
  if constexpr (Us == WHITE) return see_gate_w(square, occupied, allowed, value);
  else return see_gate_b(square, occupied, allowed, value);
}
template <int Us> inline Move decode_hash_move(unsigned short_move) {
  if constexpr (Us == WHITE) return decode_hash_move_w(short_move); else return decode_hash_move_b(short_move);
}
template <int Us> inline void learn_gain(PlyRecord* record) {
  if constexpr (Us == WHITE) learn_gain_w(record); else learn_gain_b(record);
}
template <int Us> inline Move next_move(MovePicker* picker, PlyRecord* ply) {
  if constexpr (Us == WHITE) return next_move_w(picker, ply); else return next_move_b(picker, ply);
}
template <int Us> inline void update_on_cutoff(Move m, int depth, PlyRecord* ply, int half) {
  if constexpr (Us == WHITE) update_on_cutoff_w(m, depth, ply, half); else update_on_cutoff_b(m, depth, ply, half);
}
template <int Us> inline void history_decrease(Move m, int depth, int half) {
  if constexpr (Us == WHITE) history_decrease_w(m, depth, half); else history_decrease_b(m, depth, half);
}
template <int Us> inline void update_evasion_countermove(Move m, Move previous, int king) {
  if constexpr (Us == WHITE) update_evasion_countermove_w(m, previous, king);
  else update_evasion_countermove_b(m, previous, king);
}
template <int Us> inline const uint16_t* evasion_countermove_pair(Move previous) {
  if constexpr (Us == WHITE) return evasion_countermoves_w[previous & 0x1ff][position.king_square[WHITE]];
  else return evasion_countermoves_b[previous & 0x1ff][position.king_square[BLACK]];
}
template <int Us> inline int gain(Move m) {
  if constexpr (Us == WHITE) return gain_table_w[m & 0xfcff]; else return gain_table_b[m & 0xfcff];
}
template <int Us> inline void fill_attack_maps(PlyRecord* ply) {
  if constexpr (Us == WHITE) fill_attack_maps_w(ply); else fill_attack_maps_b(ply);
}
template <int Colour> inline bool attacks_any_of(uint64_t squares) {
  if constexpr (Colour == WHITE) return attacks_any_of_w(squares); else return attacks_any_of_b(squares);
}
template <int Us> inline void fill_threat_maps(PlyRecord* ply) {
  if constexpr (Us == WHITE) fill_threat_maps_w(ply); else fill_threat_maps_b(ply);
}
template <int Us> inline int see_gate_strict(int square, uint64_t occupied, uint64_t allowed, int value) {
  if constexpr (Us == WHITE) return see_gate_strict_w(square, occupied, allowed, value);
  else return see_gate_strict_b(square, occupied, allowed, value);
}
template <int Us> inline void make_move_light(Move m, UndoRecord* undo) {
  if constexpr (Us == WHITE) make_move_light_w(m, undo); else make_move_light_b(m, undo);
}
template <int Us> inline void gen_quiets_random(Move* run, PlyRecord* ply) {
  if constexpr (Us == WHITE) gen_quiets_random_w(run, ply); else gen_quiets_random_b(run, ply);
}
template <int Us> inline void gen_quiets_by_gain(Move* list, PlyRecord* ply, int min_gain, uint64_t enemy_attacks) {
  if constexpr (Us == WHITE) gen_quiets_by_gain_w(list, ply, min_gain, enemy_attacks);
  else gen_quiets_by_gain_b(list, ply, min_gain, enemy_attacks);
}
template <int Us> inline void gen_quiets_gain_filtered(Move* list, PlyRecord* ply, int min_gain) {
  if constexpr (Us == WHITE) gen_quiets_gain_filtered_w(list, ply, min_gain);
  else gen_quiets_gain_filtered_b(list, ply, min_gain);
}
template <int Us> inline EvalForm static_eval_lazy(PlyRecord* ply, int beta, int low, int high) {
  return lazy_eval::static_eval_lazy<Us>(ply, beta, low, high, true);
}
template <int Us> inline EvalForm static_eval_cached_or_estimated(PlyRecord* ply) {
  return lazy_eval::static_eval_lazy<Us>(ply, 0, 0, 0, false);
}
template <int Us> inline int static_eval_full(PlyRecord* ply) {
  if constexpr (Us == WHITE) return static_eval_full_w(ply); else return static_eval_full_b(ply);
}
// The attack map of the enemy of `Us` (attacks_b for White to move).
template <int Us> inline uint64_t enemy_attacks(const PlyRecord* ply) {
  return Us == WHITE ? ply->attacks_b : ply->attacks_w;
}

// A move's exchange test: with the mover's value on its target and the from-square emptied, the
// enemy pieces of `allowed` win it. Bishops take the strict test where a search asks for it,
// in which an even trade already counts as a loss.
template <int Us> inline bool loses_exchange(Move m, uint64_t allowed) {
  return !see_gate<Us>(move_to(m), position.occupied & ~square_bit(move_from(m)), allowed, (int)(m & MOVE_VALUE_MASK));
}
template <int Us> inline bool loses_exchange_strict(Move m, uint64_t allowed) {
  return !see_gate_strict<Us>(move_to(m), position.occupied & ~square_bit(move_from(m)), allowed,
                              (int)(m & MOVE_VALUE_MASK));
}

// Static evaluation from the side to move's point of view.
template <int Us> inline int evaluate_for(PlyRecord* ply) { return Us == WHITE ? evaluate(ply) : -evaluate(ply); }

}  // namespace by_colour

// Makes m; when it leaves the own king attacked, takes it back and returns false.
template <int Us> inline bool make_if_legal(Move m, UndoRecord* undo) {
  make_move<Us>(m, undo);
  if (!by_colour::king_attacked<Us>()) return true;
  unmake_move<Us>(m, undo);
  return false;
}

// A child's probe waits long for its hash line, which lies far off in memory: the parent asks for
// it well before the move is made. A list's lines are asked for all at once, so the loads overlap.
inline void warm_child_line(Move m) { prefetch_hash_bucket(moved_key(moved_key_base(), m)); }
inline void warm_null_child_line() { prefetch_hash_bucket(moved_key_base()); }
// The moves of a list are all of one colour: the first one's from-square tells which.
inline void warm_child_lines(const Move* list) {
  if (!*list) return;
  const uint64_t base = moved_key_base();
  const uint64_t* own = own_type_keys(*list);
  const uint64_t* enemy = enemy_type_keys(own);
  for (const Move* m = list; *m; m++) prefetch_hash_bucket(moved_key(base, *m, own, enemy));
}

// A move from the hash table fits the position: made, it leaves the mover's king unattacked, and
// a castling neither starts in check nor passes an attacked square. Entries of other positions
// can decode to moves that are playable in form only. The node hook is kept from running.
template <int Us> inline bool move_is_legal(Move m) {
  if (is_castling<Us>(m) &&
      (by_colour::king_attacked<Us>() ||
       attacks_square<1 - Us>((move_from(m) + move_to(m)) / 2, position.occupied)))
    return false;
  if (node_countdown < 2) node_countdown = 2;
  UndoRecord undo;
  if (!make_if_legal<Us>(m, &undo)) return false;
  unmake_move<Us>(m, &undo);
  return true;
}

// The move the hash table holds for the current position (the last matching entry with a move
// decides, as the searches read it), when it is legal here; with `deep_only` only exact entries
// and those of remaining depth 6 or more count. 0 when there is none.
template <int Side> inline Move stored_move(bool deep_only) {
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  Move found = 0;
  for (int slot = 0; slot < 4; slot++) {
    const HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key) || !hash_entry_move(e)) continue;
    if (!deep_only || hash_entry_is_exact(e) || hash_entry_depth(e) >= 6)
      found = by_colour::decode_hash_move<Side>(hash_entry_move(e));
  }
  return found && move_is_legal<Side>(found) ? found : 0;
}

// The evasion countermoves of the previous move mark the evasions equal to them (never a
// promotion), so that the picker takes them early.
template <int Us> inline void mark_evasion_countermoves(Move* list, Move previous) {
  const uint16_t* pair = by_colour::evasion_countermove_pair<Us>(previous);
  for (Move* m = list; *m; m++) {
    if (is_promotion<Us>(*m)) continue;
    if ((*m & 0xfdff) == pair[0]) *m |= 0xf80000000000ULL;
    else if ((*m & 0xfdff) == pair[1]) *m |= 0xc00000000000ULL;
  }
}

// Room for every evasion a legal position can have, with a wide margin (the list ends with 0),
// so that no crafted position can overrun a search frame's list.
constexpr int EVASION_LIST_SIZE = 128;

// The position occurred before within the reversible moves (4, 6, 8 ... plies back).
inline bool repetition_draw() {
  const int clock = position.halfmove_clock;
  if (clock < 4) return false;
  const uint64_t key = position.key;
  const int count = position.history_count;
  for (int i = 4; i <= clock && i <= count; i += 2)
    if (position.key_history[count - i] == key) return true;
  return false;
}

// Takes the largest remaining word of a zero-terminated list into place `index` and returns it
// (0 at the end): a selection step, the list is never fully sorted.
// The largest word and its place are kept in registers and replaced by conditional moves:
// which word wins is data, and a branch on it is mispredicted about once a list.
inline Move select_largest(Move* list, int index) {
  Move m = list[index];
  if (!m) return 0;
  int best = index;
  for (int i = index + 1; list[i]; i++) {
    const Move w = list[i];
    const bool larger = w > m;
    best = larger ? i : best;
    m = larger ? w : m;
  }
  list[best] = list[index];
  list[index] = m;
  return m;
}

// The zero-window searches' take-back test: m moves the piece that this side's move two plies
// back (`earlier`) moved back to where it came from, and neither of the two captures.
inline bool reverses_own_move(Move m, Move earlier) {
  constexpr uint64_t SQUARES_AND_VICTIMS = 0x295200000000fc3fULL;
  return (m & SQUARES_AND_VICTIMS) ==
         ((uint64_t)move_to(earlier) << 10 | (uint64_t)move_from(earlier) | (uint64_t)move_captured_type(earlier) << 17);
}

// Start of a node of the searches without a ply limit of their own: no move yet; a repetition
// is a draw, and a hard stop far below the end of the ply stack keeps long chains of checks
// and single evasions from running it out.
inline bool ends_at_once(PlyRecord* ply) {
  ply->move = 0;
  return ply_index(ply) >= HARD_PLY_LIMIT || repetition_draw();
}

inline int count_moves(const Move* list) {
  int n = 0;
  while (list[n]) n++;
  return n;
}

// Pieces on the board, kings included (the top byte of the material key).
inline int board_piece_count() { return (int)(position.material_key >> 56); }
