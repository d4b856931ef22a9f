// tbverify [-e EVERY] PATH NAME... | 4
//
// Checks tables of three or four men through the engine itself: the tables of the directory list
// PATH are registered as the NalimovPath setting does, and each position of each named table ("4":
// every four-piece table) is probed and compared with the best value over its moves. The moves
// come from the engine's move generator (with bishop promotions, which it leaves out), each
// successor is probed in its own table (two bare kings are a draw), and a position without moves
// is mated or stalemate. A position is taken once per class of board symmetries (the king of the
// table's first group on files a-d, or on a1-d1-d4 without pawns), with both sides to move and,
// for pawns of both colours, with and without an en-passant capture. Every other position is
// probed with the colours exchanged and the board mirrored. -e EVERY checks only every EVERY-th
// position.
//
// Prints per table the positions checked, the mismatches (a miss of a position or a successor
// counts), the longest mate of each side to move and the time; the first mismatches with their
// FEN. Exit status 1 when any mismatch was found.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/globals.h"
#include "position/fen.h"
#include "tablebase/tb_registry.h"
#include "tablebase/tb_services.h"
#include "tools/engine_walk.h"

namespace {

constexpr int kMateScore = 8160;

struct Piece {
  int code;  // White's piece code; Black's is one more
  int colour;
};

// The men of a table other than the kings, White being the first group.
std::vector<Piece> pieces_of(const char *name) {
  std::vector<Piece> pieces;
  int colour = -1;
  for (const char *c = name; *c; c++) {
    if (*c == 'k') {
      colour++;
      continue;
    }
    const char *letters = "pnbrq";
    pieces.push_back({WHITE_PAWN + 2 * int(strchr(letters, *c) - letters), colour});
  }
  return pieces;
}

// Places kings and pieces (code, square) on an empty board of the global position.
void set_board(const int kings[2], const std::vector<std::pair<int, int>> &men, int ep, int side) {
  for (PieceWord &w : position.board) w = 0;
  position.at(kings[WHITE]) = piece_words[WHITE_KING];
  position.at(kings[BLACK]) = piece_words[BLACK_KING];
  for (auto [code, square] : men) position.at(square) = piece_words[code];
  position.castling = 0;
  position.ep_square = ep;
  position.halfmove_clock = 0;
  position.history_count = 0;
  side_to_move = side;
  refresh_record_state(&position, side);
}

// Score of the side to move from its successors: the best of the negated successor scores,
// one move further from mate.
int from_successor(int score) {
  if (score > 0) return -score;          // the opponent mates: one move longer to be mated
  if (score < 0) return -score - 2;      // the opponent is mated: mate one move later
  return 0;
}

struct Tally {
  uint64_t checked = 0, mismatches = 0;
  int longest[2] = {0, 0};
};

void report(Tally &t, const char *what) {
  char fen[100];
  board_to_fen(fen);
  if (t.mismatches++ < 10) printf("  mismatch %s: %s\n", what, fen);
}

template <int Us>
void check_position(Tally &t) {
  int stored = 0;
  if (!tb_probe(&stored, Us)) {
    report(t, "the position misses");
    return;
  }
  Move list[WALK_LIST_SIZE];
  Move *end = walk_legal_moves<Us>(list, &ply_stack[1], true);
  int best = end == list ? (walk_king_attacked(Us) ? -kMateScore : 0) : -kMateScore - 2;
  for (Move *m = list; m != end; ++m) {
    UndoRecord undo;
    walk_make<Us>(*m, &undo);
    int score = 0;
    const bool bare_kings = count_squares(position.occupied) == 2;
    const bool hit = bare_kings || tb_probe(&score, Us ^ 1);
    walk_unmake<Us>(*m, &undo);
    if (!hit) {
      walk_make<Us>(*m, &undo);
      report(t, "a successor misses");
      walk_unmake<Us>(*m, &undo);
      return;
    }
    best = std::max(best, from_successor(score));
  }
  t.checked++;
  if (stored != best) {
    char what[64];
    snprintf(what, sizeof what, "stored %d, successors give %d", stored, best);
    report(t, what);
  }
  if (stored > 0) t.longest[Us] = std::max(t.longest[Us], (kMateScore - stored) / 2);
}

bool adjacent(int a, int b) { return abs(file_of(a) - file_of(b)) <= 1 && abs(rank_of(a) - rank_of(b)) <= 1; }

// The en-passant square of the side to move: a pawn of the other side on its fourth rank with
// the two squares behind it empty (it has just stepped twice) and a pawn of the side to move
// beside it; else 0.
int en_passant_square(const std::vector<std::pair<int, int>> &men, uint64_t occupied, int side) {
  for (auto [code, square] : men) {
    if (code != WHITE_PAWN + (side ^ 1) || rank_of(square) != (side == WHITE ? 4 : 3)) continue;
    const int behind = side == WHITE ? 8 : -8;
    if (occupied >> (square + behind) & 1 || occupied >> (square + 2 * behind) & 1) continue;
    for (auto [other, beside] : men)
      if (other == WHITE_PAWN + side && rank_of(beside) == rank_of(square) && abs(beside - square) == 1)
        return square + behind;
  }
  return 0;
}

// Walks the positions of one table; every `every`-th is checked.
Tally verify_table(const char *name, uint64_t every) {
  const std::vector<Piece> pieces = pieces_of(name);
  bool pawns = false;
  for (const Piece &p : pieces) pawns = pawns || p.code == WHITE_PAWN;
  Tally tally;
  uint64_t seen = 0;
  int squares[4];
  const int n = int(pieces.size());
  const uint64_t combinations = uint64_t(1) << (6 * (n + 2));
  for (uint64_t code = 0; code < combinations; code++) {
    const int white_king = int(code & 63), black_king = int(code >> 6 & 63);
    if (file_of(white_king) > 3 || (!pawns && rank_of(white_king) > file_of(white_king))) continue;
    if (adjacent(white_king, black_king)) continue;
    uint64_t occupied = square_bit(white_king) | square_bit(black_king);
    bool ok = true;
    for (int i = 0; i < n && ok; i++) {
      squares[i] = int(code >> (12 + 6 * i) & 63);
      ok = !(occupied >> squares[i] & 1) &&
           (pieces[i].code != WHITE_PAWN || (rank_of(squares[i]) != 0 && rank_of(squares[i]) != 7));
      occupied |= square_bit(squares[i]);
    }
    if (!ok) continue;
    for (int side = 0; side < 2; side++) {
      std::vector<std::pair<int, int>> men;
      for (int i = 0; i < n; i++) men.push_back({pieces[i].code + pieces[i].colour, squares[i]});
      const int ep = en_passant_square(men, occupied, side);
      for (int with_ep = 0; with_ep <= (ep ? 1 : 0); with_ep++) {
        if (seen++ % every != 0) continue;
        // Every other position with the colours exchanged and the ranks mirrored.
        const bool exchanged = seen / every % 2 == 1;
        const int flip = exchanged ? 56 : 0;
        int kings[2] = {white_king ^ flip, black_king ^ flip};
        std::vector<std::pair<int, int>> placed;
        for (auto [code_of_man, square] : men) placed.push_back({exchanged ? code_of_man ^ 1 : code_of_man, square ^ flip});
        if (exchanged) std::swap(kings[0], kings[1]);
        const int mover = side ^ (exchanged ? 1 : 0);
        set_board(kings, placed, with_ep ? ep ^ flip : 0, mover);
        if (walk_king_attacked(mover ^ 1)) continue;  // the side not to move in check: no position
        Tally one;
        mover == WHITE ? check_position<WHITE>(one) : check_position<BLACK>(one);
        tally.checked += one.checked;
        tally.mismatches += one.mismatches;
        tally.longest[side] = std::max(tally.longest[side], one.longest[mover]);
      }
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char **argv) {
  int arg = 1;
  uint64_t every = 1;
  if (arg + 1 < argc && !strcmp(argv[arg], "-e")) {
    every = strtoull(argv[arg + 1], nullptr, 10);
    arg += 2;
  }
  if (arg + 1 >= argc || every == 0) {
    fprintf(stderr, "usage: tbverify [-e EVERY] PATH NAME... | 4\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  snprintf(nalimov_path, sizeof nalimov_path, "%s", argv[arg++]);
  tb_set_cache_size(64);
  tb_reinit();
  node_countdown = INT64_MAX / 2;
  std::vector<std::string> names;
  for (; arg < argc; arg++) {
    if (!strcmp(argv[arg], "4")) {
      for (int id = TB_LAST_ID_3_MEN + 1; id <= TB_LAST_ID_4_MEN; id++) names.push_back(tb_descriptors[id].name);
    } else {
      names.push_back(argv[arg]);
    }
  }
  uint64_t mismatches = 0;
  for (const std::string &name : names) {
    const auto start = std::chrono::steady_clock::now();
    const Tally t = verify_table(name.c_str(), every);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%s: %" PRIu64 " positions, %" PRIu64 " mismatches, longest mate %d White to move, %d Black to move; %.1f s\n",
           name.c_str(), t.checked, t.mismatches, t.longest[0], t.longest[1], seconds);
    mismatches += t.mismatches;
  }
  printf("%" PRIu64 " mismatches\n", mismatches);
  return mismatches ? 1 : 0;
}
