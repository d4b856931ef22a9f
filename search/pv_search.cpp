// The PV search, written once for the side to move.
#include "search/pv_search.h"

#include <algorithm>
#include <cinttypes>
#include <type_traits>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/info.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/go.h"
#include "search/hash_table.h"
#include "search/futility_table.h"
#include "search/phase_settings.h"
#include "search/pv_html_rows.h"
#include "search/pv_node_rules.h"
#include "search/pv_sample_lines.h"
#include "search/pv_search_colour.h"
#include "search/node_searches.h"
#include "search/qsearch.h"
#include "tablebase/tb_services.h"

using namespace by_colour;
using namespace pv_rules;

// search_pv only ever lowers this, so after a search it holds the shallowest ply index at which a
// move finished.
int root_pv_ply = 256;
int root_pv_bound = 0;
// Throttle state for send_posting_line: the depth of the last post and the tick count when it was
// sent.
int posting_depth = 0;
uint32_t posting_ticks = 0;

static_assert(std::is_trivially_destructible_v<MovePicker>, "a longjmp leaves PV frames without unwinding");

namespace {

// Narrows the score range by one point per ply on each side: at p = 10 a score is held to [-8149,
// 8150].
int clamp_to_ply(int score, int p) { return std::clamp(score, p - 8159, 8160 - p); }

constexpr uint64_t LIGHT_SQUARES = 0x55aa55aa55aa55aaULL;

// Returns false as soon as Us has a knight, rook or queen, then tests the h-file and a-file cases
// separately against the bishops' square colour and the defending king's corner.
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
  // The pawn test also holds with no pawns at all; at least one bishop is needed, and every bishop
  // must stand on h_wrong squares.
  const bool h_case = (pawns & ~FILE_H) == 0 && (bishops & h_wrong) && !(bishops & ~h_wrong) && (enemy_king & h_corner);
  // The mirror case: every bishop stands off the h_wrong squares, that is, on the other colour.
  const bool a_case = (pawns & ~FILE_A) == 0 && bishops && !(bishops & h_wrong) && (enemy_king & a_corner);
  return h_case || a_case;
}

// Sends only when depth has reached posting_depth or more than 500 ticks have passed, and only for
// scores within ±499. For example, after a post at depth 22, a depth-21 call within 500 ticks is
// dropped. Each send updates both throttle fields.
void send_posting_line(int depth, int best, Move best_move, const PlyRecord* record) {
  if (!(depth >= posting_depth || tick_count() - posting_ticks > 500) || best < -499 || best > 499) return;
  posting_depth = depth;
  posting_ticks = tick_count();
  send_line_always("posting %d %d %" PRIx64 " %s", depth, best, position.key, move_text(best_move));
  log_note("post info %s", build_sample_text(3, false, record, best_move));
}

}  // namespace

// At depth 1 or less, hands over to the quiescence searches. Otherwise it returns a draw at the
// ply limit, at the fifty-move clock or on repetition, then tries hash cut-offs, the tablebase,
// internal deepening, the singular test and the move loop. A fail-high stores a lower bound.
// Otherwise the node stores an exact entry, or an upper bound when no move raised alpha.
template <int Us> int search_pv(int alpha, int beta, int depth, uint8_t in_check, PlyRecord* record, int node_kind) {
  constexpr int Them = 1 - Us;
  if (depth <= 1)
    return in_check ? qsearch_pv_check<Us>(alpha, beta, 0, record) : qsearch_pv<Us>(alpha, beta, 0, record);
  // Reset before the draw and hash returns below, so those returns report no move.
  record->move = 0;
  record->extension = 0;
  record->move_figurine[0] = 0;
  record->depth = depth;
  const bool html_node = html_node_on(depth, node_kind);
  if (html_node) html_node_start(record);
  const int p = ply_index(record);
  if (p > MAX_PLY) return 0;
  // The fifty-move limit counts 100 plies, or 40 when goe_mode is on.
  if (position.halfmove_clock >= (goe_mode ? 40 : 100)) return 0;
  if (repetition_draw()) return 0;

  // Hash probe: the deepest-ranked move, and cut-offs by exact entries (any depth) or bounds
  // (shallow nodes only); mate scores are only trusted inside a non-mate window edge.
  const uint64_t key = position.key;
  const uint64_t bucket = hash_bucket_index(key);
  Move hm = 0;
  int best_rank = -1;
  // Starting at -32 makes a node with no matching entry look shallow to the internal deepening
  // test.
  int deepest = -32;
  for (int slot = 0; slot < 4; slot++) {
    HashEntry e = hash_word_load(bucket + slot);
    if (!hash_entry_matches(e, key)) continue;
    const int d = hash_entry_depth(e);
    deepest = std::max(deepest, d);
    rank_hash_move<Us>(e, &best_rank, &hm, record);
    const int s = std::clamp(hash_entry_score(e), -8001, 8001);
    const bool low_guard = s < -MATE_THRESHOLD && alpha < -MATE_THRESHOLD;
    const bool high_guard = s > MATE_THRESHOLD && beta > MATE_THRESHOLD;
    if (hash_entry_is_exact(e) && d >= depth && !low_guard && !high_guard) {
      refresh_hash_age(e, bucket + slot);
      return s;
    }
    // At depth 5 or less, a deep-enough upper bound below beta narrows beta to s for the rest of
    // the node. For example, with alpha 10 and beta 50, an upper bound of 30 makes beta 30. One at
    // or below alpha cuts at once.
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

  // A tablebase hit returns at once, with no hash store and no move in record->move.
  if (depth >= tb_min_depth && board_piece_count() <= tb_max_pieces) {
    bool hit;
    int v = tablebase_score<Us>(p, &hit);
    if (hit) return v;
  }

  MovePicker picker;
  // The second move the picker tries early; internal deepening or the singular test may fill it.
  picker.slot_move_1 = 0;
  // Internal iterative deepening when the table knows too little about this node.
  if (hm ? deepest < depth - 10 : deepest < depth - 2) {
    if (depth >= 12) {
      // The first pass uses a widened beta (+500) at depth-8. Only if it beats alpha does a
      // depth-4 pass follow, and a different move from that pass becomes the hash move while the
      // shallower one moves to slot_move_1.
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
    // The recursive calls reuse this record and overwrite its extension and depth, so both are
    // restored.
    record->extension = 0;
    record->depth = depth;
  }

  // hh is 1 when alpha lies more than 100 above the static evaluation; the picker, history and
  // cutoff updates all receive it.
  const int hh = alpha - record->static_eval > 100 ? 1 : 0;
  set_up_node_picker(&picker, hm, hh, true, depth);
  int e1 = 0;

  const Move previous = (record - 1)->move;
  if (in_check) {
    const int evasions = prepare_evasions<Us>(&picker, hm, depth, previous);
    // No evasion means mate at this ply; p - MATE_VALUE makes a nearer mate score lower.
    if (!evasions) return p - MATE_VALUE;
    if (evasions == 1) record->extension = 4;
    e1 = evasion_first_extension(evasions);
  }

  // Singular test of the hash move: is it clearly better than every alternative?
  if (depth >= 16 && hm && e1 < 2) {
    UndoRecord undo;
    make_move<Us>(hm, &undo);
    bool searched = false;
    int o = 0;
    const bool hm_checks = king_attacked<Them>();
    const SingularCase found = classify_singular<Us>(hm, hm_checks, in_check, record, &e1);
    if (found == SingularCase::RECAPTURE) record->extension = 4;
    if (found == SingularCase::SEARCH) {
      // A reduced full-window search of the hash move alone; o is its score for this side.
      o = -search_pv<Them>(-beta, -alpha, depth - 12, hm_checks, record + 1, 0);
      searched = true;
    }
    unmake_move<Us>(hm, &undo);
    // The exclusion searches run only when the hash move itself beat alpha. At depth 26 or more, a
    // bound of o - 80 is tried first at depth-14; for example, o = 120 gives b = 40, and if every
    // other move stays below it the extension is 4. Otherwise the bound is o - 16 at depth-10,
    // with extension 2.
    if (searched && o > alpha) {
      const uint32_t excluded = (uint32_t)(hm & 0xfc3f);
      auto exclusion = [&](int b, int d) { return exclusion_search<Us>(in_check, b, d, record, excluded, 1); };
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
      // Takes what record->move holds after the exclusion searches as the second move, unless
      // internal deepening already set one.
      if (!picker.slot_move_1) picker.slot_move_1 = record->move;
    }
  }

  // Kept to tell whether any move raised alpha; the samples and root_pv_bound read it.
  const int entry_alpha = alpha;
  // SCORE_FLOOR means no move has been searched yet: next_to_search is told it faces the first
  // move, and at the end it signals mate or draw.
  int best = SCORE_FLOOR;
  Move best_move = 0;
  Move lead = hm;  // the node's line so far: the hash move, then each move that raised alpha
  const bool samples = sample_lines_on(depth, node_kind);
  int quiets_searched = 0;
  MoveSource source = {&picker, 0, false, in_check != 0, two_plies_back(record)->move};
  for (;;) {
    Move m = next_to_search<Us>(&source, record, best == SCORE_FLOOR, alpha >= 0, alpha, depth, quiets_searched);
    if (!m) break;
    UndoRecord undo;
    bool gives_check;
    // Moves that make_for_search rejects are skipped without touching best or quiets_searched.
    if (!make_for_search<Us>(&m, &undo, record, &gives_check)) continue;
    uint64_t key_after = 0;
    if (html_node) {
      keep_figurine_text(record, m, gives_check, Us);
      key_after = position.key;
    }

    const int d = child_depth<Us>(m, gives_check, in_check, record, depth, &e1);

    // credit is 1 for tactical moves or when in check; the zero-window and rescout children
    // receive it.
    const int credit = (m & TACTICAL_KEY_BITS) || in_check ? 1 : 0;
    PlyRecord* child = record + 1;
    int t;
    // A hash-marked move, or a child depth of 1 or less, gets the full window at once. Any other
    // move gets a zero-window scout, then at depth 16 or more a rescout when the window is wide or
    // the node is a root kind, and a full re-search only while it still beats alpha.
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
        // The re-search passes node_kind 0, unlike the direct full search above.
        t = -search_pv<Them>(-beta, -alpha, d, gives_check, child, 0);
      }
    }
    unmake_move<Us>(m, &undo);
    // Built afresh at each use so it sees the current t and alpha.
    auto html_result = [&] {
      return HtmlMoveResult{node_kind, depth, m, hm, best_move, t, alpha, entry_alpha, key_after,
                            samples && alpha < t && t < beta};
    };
    if (html_node) html_after_move<Us>(record, html_result());
    if (samples)
      send_move_sample(Us, record, node_kind, lead, m, t, best, alpha, beta, entry_alpha,
                       html_node ? html_node_line(record) : nullptr);

    // From depth 10, the table is checked again after each move. A found exact entry sets the
    // node's move, but its score is returned only when neither the window nor the score lies in
    // mate range.
    if (depth >= 10) {
      TakenEntry taken = exact_entry<Us>(key, depth, hm, m, best_move);
      if (taken.found) {
        if (html_node) html_after_taken_entry<Us>(record, html_result(), taken.move, taken.score);
        record->move = taken.move;
        if (alpha >= -MATE_THRESHOLD && beta <= MATE_THRESHOLD && taken.score >= -MATE_THRESHOLD &&
            taken.score <= MATE_THRESHOLD)
          return taken.score;
      }
    }
    // The board is already restored, so an empty target square means m captured nothing.
    if (t <= alpha && !(m & HISTORY_EXEMPT_BITS) && position.at(move_to(m)) == 0)
      history_decrease<Us>(m, depth, hh);

    if (t > best) {
      best = t;
      // A non-negative score in a wrong-bishop ending ends the node as a draw, with no move and no
      // hash store.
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
    // Counts the moves without NON_CAPTURE_TEST_BITS; next_to_search receives this count.
    if (!(m & NON_CAPTURE_TEST_BITS)) quiets_searched++;
    if (p < root_pv_ply) {
      root_pv_ply = p;
      // On odd plies it keeps alpha, lowered by 25 when no move has raised it; on even plies it
      // keeps -alpha. For example, at p = 3 with alpha still at 40, the bound is 15.
      root_pv_bound = (p & 1) ? (alpha == entry_alpha ? alpha - 25 : alpha) : -alpha;
    }
  }

  record->move = best_move;
  // With no searched move, being in check is mate; otherwise the score is 0.
  if (best == SCORE_FLOOR) return in_check ? p - MATE_VALUE : 0;
  if (!best_move) {
    store_hash_upper(key, 0, depth, best + HASH_SCORE_BIAS);
  } else {
    if (!(best_move & QUIET_TEST_BITS)) update_on_cutoff<Us>(best_move, depth, record, hh);
    store_hash_exact(key, (uint32_t)best_move, depth, best + HASH_SCORE_BIAS);
    // Posting needs helpers (slave_count), a ply index below 10 and depth 20 or more.
    if (slave_count != 0 && p < 10 && depth >= 20) send_posting_line(depth, best, best_move, record);
  }
  return clamp_to_ply(best, p);
}

// Explicit instantiations let other files call the template declared in the header.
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
