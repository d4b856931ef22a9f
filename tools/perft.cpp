// perft FEN DEPTH [--no-checks] [--divide]
// Counts the leaf nodes of the move tree to DEPTH and prints the count as its last line.
// Moves come from a slow reference generator of this program (board walking, every move made and
// tested for the own king, all four promotions); the engine's make and unmake play them. With
// the checks on (the default) every node compares the incrementally kept keys, material key,
// piece-square sum, material_bias and bitboards with a full recomputation from the board words,
// and every unmake must restore the position bit for bit. --no-checks switches them off for
// timing. Further move sources can be added to the MoveSource table below.
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval_tables.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"

namespace {

constexpr int MAX_MOVES = 256;

struct Options {
  bool checks = true;
  bool divide = false;
};
Options options;
uint64_t check_failures = 0;

// ---- reference move generator -------------------------------------------------------------------

int code_at(int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;  // off the board
  return word_code(position.at(square_of(file, rank)));
}

// Is the square attacked by a piece of `colour`? Walks the board from the square outwards.
bool attacked_by(int square, int colour) {
  const int f = file_of(square), r = rank_of(square);
  static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king_steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (auto &s : knight_steps)
    if (code_at(f + s[0], r + s[1]) == WHITE_KNIGHT + colour) return true;
  for (auto &s : king_steps)
    if (code_at(f + s[0], r + s[1]) == WHITE_KING + colour) return true;
  const int pawn_rank = colour == WHITE ? r - 1 : r + 1;
  if (code_at(f - 1, pawn_rank) == WHITE_PAWN + colour || code_at(f + 1, pawn_rank) == WHITE_PAWN + colour)
    return true;
  for (int d = 0; d < 8; ++d) {
    const int df = king_steps[d][0], dr = king_steps[d][1];
    const bool diagonal = df != 0 && dr != 0;
    for (int ff = f + df, rr = r + dr;; ff += df, rr += dr) {
      int c = code_at(ff, rr);
      if (c < 0) break;
      if (c == EMPTY) continue;
      if (c == WHITE_QUEEN + colour || c == (diagonal ? WHITE_BISHOP : WHITE_ROOK) + colour) return true;
      break;
    }
  }
  return false;
}

int find_king(int colour) {
  for (int s = 0; s < 64; ++s)
    if (word_code(position.at(s)) == WHITE_KING + colour) return s;
  return -1;
}

// The move word as the engine's parsers with board bits build it.
Move word_for(int from, int to) {
  return make_square_move(from, to) | ((position.at(from) & BOARD_MOVER_MASK) ^
         ((position.at(to) ^ MOVE_EMPTY_TARGET) & BOARD_VICTIM_MASK));
}

struct MoveList {
  Move moves[MAX_MOVES];
  int count = 0;
  void add(Move m) {
    if (count < MAX_MOVES) moves[count++] = m;
  }
};

void add_pawn_move(MoveList &list, int from, int to, int colour) {
  Move m = word_for(from, to);
  if (rank_of(to) == (colour == WHITE ? 7 : 0)) {
    list.add(m | PROMOTION_BITS_QUEEN);
    list.add(m | PROMOTION_BITS_ROOK);
    list.add(m | PROMOTION_BITS_BISHOP);
    list.add(m | PROMOTION_BITS_KNIGHT);
  } else {
    list.add(m);
  }
}

void pseudo_legal_moves(MoveList &list, int colour) {
  static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king_steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const int up = colour == WHITE ? 1 : -1;
  for (int from = 0; from < 64; ++from) {
    const int code = word_code(position.at(from));
    if (code == EMPTY || (code & 1) != colour) continue;
    const int f = file_of(from), r = rank_of(from), kind = code & ~1;
    auto target_ok = [&](int c) { return c == EMPTY || (c > 0 && (c & 1) != colour && (c & ~1) != WHITE_KING); };
    if (kind == WHITE_PAWN) {
      if (code_at(f, r + up) == EMPTY) {
        add_pawn_move(list, from, square_of(f, r + up), colour);
        if (r == (colour == WHITE ? 1 : 6) && code_at(f, r + 2 * up) == EMPTY)
          list.add(word_for(from, square_of(f, r + 2 * up)));
      }
      for (int df = -1; df <= 1; df += 2) {
        int c = code_at(f + df, r + up);
        if (c <= 0) {
          int to = c == EMPTY ? square_of(f + df, r + up) : -1;
          if (to > 0 && position.ep_square == to) list.add(word_for(from, to) | MOVE_EN_PASSANT);
          continue;
        }
        if ((c & 1) != colour && (c & ~1) != WHITE_KING) add_pawn_move(list, from, square_of(f + df, r + up), colour);
      }
    } else if (kind == WHITE_KNIGHT || kind == WHITE_KING) {
      const int(*steps)[2] = kind == WHITE_KNIGHT ? knight_steps : king_steps;
      for (int i = 0; i < 8; ++i) {
        int c = code_at(f + steps[i][0], r + steps[i][1]);
        if (c >= 0 && target_ok(c)) list.add(word_for(from, square_of(f + steps[i][0], r + steps[i][1])));
      }
    } else {
      for (int d = 0; d < 8; ++d) {
        const int df = king_steps[d][0], dr = king_steps[d][1];
        const bool diagonal = df != 0 && dr != 0;
        if (kind == WHITE_BISHOP && !diagonal) continue;
        if (kind == WHITE_ROOK && diagonal) continue;
        for (int ff = f + df, rr = r + dr;; ff += df, rr += dr) {
          int c = code_at(ff, rr);
          if (c < 0) break;
          if (target_ok(c)) list.add(word_for(from, square_of(ff, rr)));
          if (c != EMPTY) break;
        }
      }
    }
  }
  // Castling: the right, the rook, empty squares between, and no attacked square on the king's way.
  const int base = colour == WHITE ? 0 : 56;
  const int enemy = colour ^ 1;
  const int king_side = colour == WHITE ? CASTLE_WK : CASTLE_BK;
  const int queen_side = colour == WHITE ? CASTLE_WQ : CASTLE_BQ;
  if (word_code(position.at(base + 4)) == WHITE_KING + colour && !attacked_by(base + 4, enemy)) {
    if ((position.castling & king_side) && word_code(position.at(base + 7)) == WHITE_ROOK + colour &&
        !position.at(base + 5) && !position.at(base + 6) && !attacked_by(base + 5, enemy) &&
        !attacked_by(base + 6, enemy))
      list.add(word_for(base + 4, base + 6));
    if ((position.castling & queen_side) && word_code(position.at(base)) == WHITE_ROOK + colour &&
        !position.at(base + 1) && !position.at(base + 2) && !position.at(base + 3) &&
        !attacked_by(base + 3, enemy) && !attacked_by(base + 2, enemy))
      list.add(word_for(base + 4, base + 2));
  }
}

// ---- per-node checks ----------------------------------------------------------------------------

// The line of moves being walked, for the failure report.
Move line[64];
int line_length = 0;

void fail(const char *what, Move m) {
  if (check_failures++ >= 20) return;
  fprintf(stderr, "check failed: %s after %s; line", what, move_text(m));
  for (int i = 0; i < line_length; ++i) fprintf(stderr, " %s", move_text(line[i]));
  char fen[100];
  board_to_fen(fen);
  fprintf(stderr, "; board now %s\n", fen);
}

int32_t bias_sum() {
  int32_t sum = 0;
  for (int s = 0; s < 64; ++s) {
    int code = word_code(position.at(s));
    if (code == EMPTY || code >= WHITE_KING) continue;
    int slot = code - 2;
    if ((code & ~1) == WHITE_BISHOP && ((DARK_SQUARES >> s) & 1)) slot = SLOT_WHITE_DARK_BISHOP + (code & 1);
    sum += piece_bias[slot];
  }
  return sum;
}

void check_derived_state(int side_to_move_now, Move m) {
  static Position fresh;
  fresh = position;
  refresh_record_state(&fresh, side_to_move_now);
  if (position.key != fresh.key) fail("key", m);
  if (position.pawn_key != fresh.pawn_key) fail("pawn key", m);
  if (position.material_key != fresh.material_key) fail("material key", m);
  if (position.pst_score != fresh.pst_score) fail("piece-square sum", m);
  if (position.material_bias != bias_sum()) fail("material bias", m);
  if (memcmp(position.bitboards, fresh.bitboards, sizeof fresh.bitboards) != 0) fail("bitboards", m);
  if (position.occupied != fresh.occupied) fail("occupied", m);
  if (position.king_square[0] != fresh.king_square[0] || position.king_square[1] != fresh.king_square[1])
    fail("king squares", m);
  for (int i = 0; i < 32; ++i)
    if (position.board[i] || position.board[96 + i]) fail("guard band", m);
}

// Unmake restores everything but captured_code and the key-history entries from the restored
// history_count on, which the made move and the moves below it wrote.
void check_restored(const Position &before, Move m) {
  static Position now;
  now = position;
  now.captured_code = before.captured_code;
  const size_t history = offsetof(Position, key_history);
  const size_t kept = sizeof(uint64_t) * size_t(before.history_count);
  if (memcmp(&now, &before, history) != 0 || memcmp(now.key_history, before.key_history, kept) != 0)
    fail("unmake restores the position", m);
}

// ---- the walk -----------------------------------------------------------------------------------

// Legal moves of the side: each pseudo-legal move is made and kept when the own king is safe.
template <int Us> int legal_moves(MoveList &list) {
  MoveList pseudo;
  pseudo_legal_moves(pseudo, Us);
  list.count = 0;
  static Position before;
  for (int i = 0; i < pseudo.count; ++i) {
    if (options.checks) before = position;
    UndoRecord undo;
    make_move<Us>(pseudo.moves[i], &undo);
    bool legal = !attacked_by(find_king(Us), Us ^ 1);
    unmake_move<Us>(pseudo.moves[i], &undo);
    if (options.checks) check_restored(before, pseudo.moves[i]);
    if (legal) list.add(pseudo.moves[i]);
  }
  return list.count;
}

template <int Us> uint64_t perft(int depth) {
  MoveList list;
  legal_moves<Us>(list);
  if (depth == 1 && !options.checks) return uint64_t(list.count);
  uint64_t nodes = 0;
  static Position saved[64];
  Position &before = saved[depth & 63];
  for (int i = 0; i < list.count; ++i) {
    const Move m = list.moves[i];
    if (options.checks) before = position;
    UndoRecord undo;
    make_move<Us>(m, &undo);
    line[line_length++ & 63] = m;
    if (options.checks) check_derived_state(Us ^ 1, m);
    nodes += depth == 1 ? 1 : perft<Us ^ 1>(depth - 1);
    --line_length;
    unmake_move<Us>(m, &undo);
    if (options.checks) check_restored(before, m);
  }
  return nodes;
}

template <int Us> uint64_t divide(int depth) {
  MoveList list;
  legal_moves<Us>(list);
  uint64_t total = 0;
  for (int i = 0; i < list.count; ++i) {
    UndoRecord undo;
    make_move<Us>(list.moves[i], &undo);
    uint64_t n = depth <= 1 ? 1 : perft<Us ^ 1>(depth - 1);
    unmake_move<Us>(list.moves[i], &undo);
    printf("%s %" PRIu64 "\n", move_text(list.moves[i]), n);
    total += n;
  }
  return total;
}

// Distinct, non-zero material adjustments so that material_bias is really exercised.
void set_test_piece_bias() {
  for (int slot = 0; slot < 12; ++slot) piece_bias[slot] = (slot & 1 ? -1 : 1) * (37 + 11 * slot);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: perft FEN DEPTH [--no-checks] [--divide]\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    if (!strcmp(argv[i], "--no-checks")) options.checks = false;
    else if (!strcmp(argv[i], "--divide")) options.divide = true;
    else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const int depth = atoi(argv[2]);
  if (depth < 1 || depth > 60) {
    fprintf(stderr, "depth must be 1 to 60\n");
    return 2;
  }
  if (!parse_fen(argv[1])) return 1;
  set_test_piece_bias();
  // material_bias is kept by make from here on; the set-up of a search fills it the same way.
  position.material_bias = bias_sum();

  auto start = std::chrono::steady_clock::now();
  uint64_t nodes;
  if (options.divide) nodes = side_to_move == WHITE ? divide<WHITE>(depth) : divide<BLACK>(depth);
  else nodes = side_to_move == WHITE ? perft<WHITE>(depth) : perft<BLACK>(depth);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fprintf(stderr, "%.3f s, %.0f nodes/s%s\n", seconds, seconds > 0 ? nodes / seconds : 0.0,
          options.checks ? " (checks on)" : "");
  if (check_failures) {
    fprintf(stderr, "%" PRIu64 " check failures\n", check_failures);
    return 1;
  }
  printf("%" PRIu64 "\n", nodes);
  return 0;
}
