#include "position/fen.h"

#include <cstdio>
#include <cstring>

#include "frontend/output.h"
#include "position/attacks.h"

namespace {

bool is_fen_blank(char c) { return c == ' '; }

bool starts_with_moves(const char *s) {
  static const char word[] = "moves";
  for (int i = 0; i < 5; ++i)
    if (s[i] == 0 || (s[i] | 0x20) != word[i]) return false;
  return true;
}

bool allowed_fen_char(char c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
  if ((c >= '0' && c <= '9') || c == '/' || c == '-') return true;
  if ((c >= 'a' && c <= 'h') || (c >= 'A' && c <= 'H')) return true;
  return strchr("KkNnPpQqRrWw", c) != nullptr;
}

int piece_code_of_letter(char c) {
  static const char letters[] = "PpNnBbRrQqKk";
  const char *at = c ? strchr(letters, c) : nullptr;
  return at ? int(at - letters) + 2 : EMPTY;
}

void reject_fen() { send_info_string("Invalid FEN string."); }

// ---- reading the fields ----

const char *skip_blanks(const char *s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}
const char *token_end(const char *s) {
  while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') ++s;
  return s;
}

// Placement: eight ranks of exactly eight squares each, from the eighth rank down.
bool read_placement(Position *p, const char *&s) {
  for (int rank = 7; rank >= 0; --rank) {
    int file = 0;
    while (file < 8) {
      char c = *s++;
      if (c >= '1' && c <= '8') {
        file += c - '0';
      } else {
        int code = piece_code_of_letter(c);
        if (code == EMPTY) return false;
        p->at(square_of(file, rank)) = piece_words[code];
        ++file;
      }
    }
    if (file != 8) return false;
    if (rank > 0 && *s++ != '/') return false;
  }
  return *s == ' ' || *s == '\t';
}

// Castling letters in the order K, Q, k, q (as many as are there), or "-".
bool read_castling(Position *p, const char *begin, const char *end) {
  if (end - begin == 1 && *begin == '-') return true;
  static const struct { char letter; int right; } order[4] = {
      {'K', CASTLE_WK}, {'Q', CASTLE_WQ}, {'k', CASTLE_BK}, {'q', CASTLE_BQ}};
  int next = 0;
  for (const char *c = begin; c < end; ++c) {
    while (next < 4 && order[next].letter != *c) ++next;
    if (next == 4) return false;
    p->castling |= order[next++].right;
  }
  return end > begin;
}

bool pawn_at(const Position *p, int square, int code) {
  return square >= 0 && square < 64 && p->at(square) == piece_words[code];
}

// The en-passant square counts only behind a pawn of the side not to move that a pawn of the
// side to move, standing beside it, can capture.
}  // namespace

int fen_en_passant_square(const Position *p, int side, int square) {
  int wanted_rank = side == WHITE ? 5 : 2;
  if (rank_of(square) != wanted_rank || p->at(square) != 0) return 0;
  int victim = square ^ 8;
  int own_pawn = side == WHITE ? WHITE_PAWN : BLACK_PAWN;
  if (!pawn_at(p, victim, side == WHITE ? BLACK_PAWN : WHITE_PAWN)) return 0;
  bool left = file_of(victim) > 0 && pawn_at(p, victim - 1, own_pawn);
  bool right = file_of(victim) < 7 && pawn_at(p, victim + 1, own_pawn);
  return left || right ? square : 0;
}

uint64_t attackers_of(const Position *p, int square, int colour) {
  uint64_t occ = 0;
  for (int s = 0; s < 64; ++s)
    if (p->at(s)) occ |= square_bit(s);
  auto set_of = [&](int white_code) {
    uint64_t set = 0;
    for (int s = 0; s < 64; ++s)
      if (p->at(s) == piece_words[white_code + colour]) set |= square_bit(s);
    return set;
  };
  uint64_t pawns = set_of(WHITE_PAWN);
  uint64_t pawn_from = colour == WHITE ? pawn_attacks_b[square] : pawn_attacks_w[square];
  uint64_t diagonal = set_of(WHITE_BISHOP) | set_of(WHITE_QUEEN);
  uint64_t straight = set_of(WHITE_ROOK) | set_of(WHITE_QUEEN);
  return (pawn_from & pawns) | (knight_attacks[square] & set_of(WHITE_KNIGHT)) |
         (king_attacks[square] & set_of(WHITE_KING)) |
         (bishop_attacks(square, occ) & diagonal) | (rook_attacks(square, occ) & straight);
}

namespace {

// Material a game can reach: at most eight pawns, no pawn on the first or last rank, and no more
// pieces beyond the start set than pawns have gone (promotions). This also keeps the material
// index inside the material table.
}  // namespace

bool possible_material(const Position *p) {
  static const int start_count[6] = {8, 2, 2, 2, 1, 1};  // pawn, knight, bishop, rook, queen, king
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    int count[6] = {0, 0, 0, 0, 0, 0};
    for (int s = 0; s < 64; ++s) {
      int code = word_code(p->at(s));
      if (code == EMPTY || (code & 1) != colour) continue;
      ++count[(code >> 1) - 1];
      if ((code >> 1) == 1 && (rank_of(s) == 0 || rank_of(s) == 7)) return false;
    }
    if (count[5] != 1 || count[0] > 8) return false;
    int promoted = 0;
    for (int kind = 1; kind <= 4; ++kind)
      if (count[kind] > start_count[kind]) promoted += count[kind] - start_count[kind];
    if (promoted > 8 - count[0]) return false;
  }
  return true;
}

namespace {

int find_king(const Position *p, int colour) {
  for (int s = 0; s < 64; ++s)
    if (p->at(s) == piece_words[WHITE_KING + colour]) return s;
  return NO_SQUARE;
}

// A right whose king or rook has left its square can never be used: it is dropped, so that a
// GUI's careless "KQkq" does not make the position unsearchable.
void drop_unsupported_castling(Position *p) {
  static const struct { int right, king, rook; } needs[4] = {
      {CASTLE_WK, SQ_E1, SQ_H1}, {CASTLE_WQ, SQ_E1, SQ_A1}, {CASTLE_BK, SQ_E8, SQ_H8}, {CASTLE_BQ, SQ_E8, SQ_A8}};
  for (const auto &n : needs) {
    const int colour = n.king == SQ_E1 ? WHITE : BLACK;
    if (p->at(n.king) != piece_words[WHITE_KING + colour] || p->at(n.rook) != piece_words[WHITE_ROOK + colour])
      p->castling &= ~n.right;
  }
}

// The fields after the syntax check, into *out (zeroed first) and *side.
bool read_fen_fields(Position *out, int *side, const char *text) {
  memset(out, 0, sizeof *out);
  const char *s = skip_blanks(text);
  if (!read_placement(out, s)) return false;
  s = skip_blanks(s);
  *side = (*s == 'b' || *s == 'B') ? BLACK : WHITE;
  s = skip_blanks(token_end(s));
  const char *castling_end = token_end(s);
  if (!read_castling(out, s, castling_end)) return false;
  drop_unsupported_castling(out);
  s = skip_blanks(castling_end);
  const char *ep_end = token_end(s);
  if (ep_end > s && !(ep_end - s == 1 && *s == '-')) {
    if (ep_end - s != 2 || s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return false;
    out->ep_square = fen_en_passant_square(out, *side, square_of(s[0] - 'a', s[1] - '1'));
  }
  if (!possible_material(out)) return false;
  int enemy_king = find_king(out, *side ^ 1);
  return attackers_of(out, enemy_king, *side) == 0;
}

// A FEN into *out and *side; false, with the message, when it is no legal chess position.
bool read_fen(Position *out, int *side, const char *text) {
  if (!check_fen(text)) return false;
  if (read_fen_fields(out, side, text)) return true;
  reject_fen();
  return false;
}

// Scratch record for reading, so that a refused text changes nothing.
Position fen_scratch;

}  // namespace

bool check_fen(const char *text) {
  int fields_ended = 0, slashes = 0;
  bool broken = false;
  char previous = ' ';
  for (const char *s = text; *s && !starts_with_moves(s); previous = *s++) {
    if (is_fen_blank(*s)) {
      if (!is_fen_blank(previous)) ++fields_ended;
      continue;
    }
    if (*s == '/') ++slashes;
    if (fields_ended == 1 && !strchr("wWbB", *s)) broken = true;
    if (!allowed_fen_char(*s)) broken = true;
  }
  if (broken || fields_ended < 3 || slashes != 7) {
    reject_fen();
    return false;
  }
  return true;
}

bool parse_fen(const char *text) {
  int side;
  if (!read_fen(&fen_scratch, &side, text)) return false;
  position = fen_scratch;
  side_to_move = side;
  refresh_position_state(&position);
  return true;
}

bool parse_fen_record(Position *record, const char *text) {
  int side;
  if (!read_fen(&fen_scratch, &side, text)) return false;
  *record = fen_scratch;
  refresh_record_state(record, side);
  return true;
}

void board_to_fen(char *out) {
  static const char letters[] = "PpNnBbRrQqKk";
  char *o = out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      PieceWord w = position.at(square_of(file, rank));
      if (!w) {
        ++empty;
        continue;
      }
      if (empty) *o++ = char('0' + empty);
      empty = 0;
      *o++ = letters[word_code(w) - 2];
    }
    if (empty) *o++ = char('0' + empty);
    *o++ = rank > 0 ? '/' : ' ';
  }
  *o++ = side_to_move == BLACK ? 'b' : 'w';
  *o++ = ' ';
  if (position.castling & CASTLE_WK) *o++ = 'K';
  if (position.castling & CASTLE_WQ) *o++ = 'Q';
  if (position.castling & CASTLE_BK) *o++ = 'k';
  if (position.castling & CASTLE_BQ) *o++ = 'q';
  if (!(position.castling & 15)) *o++ = '-';
  *o++ = ' ';
  if (position.ep_square) {
    *o++ = char('a' + file_of(position.ep_square));
    *o++ = char('1' + rank_of(position.ep_square));
  } else {
    *o++ = '-';
  }
  *o = 0;
}

