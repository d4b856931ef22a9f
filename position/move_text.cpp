// Move words to coordinate and figurine text, text to move words, and the expansion of a
// hash-table move into a full move word.
#include <cstring>

#include "position/attacks.h"
#include "position/move.h"
#include "search/ply_record.h"

int write_move_text(Move m, char *buf) {
  const int from = move_from(m), to = move_to(m);
  buf[0] = char('a' + file_of(from));
  buf[1] = char('1' + rank_of(from));
  buf[2] = char('a' + file_of(to));
  buf[3] = char('1' + rank_of(to));
  if (!is_promotion_w(m) && !is_promotion_b(m)) {
    buf[4] = 0;
    return 4;
  }
  buf[4] = (m & MOVE_PROMOTE_KNIGHT) ? 'n' : (m & MOVE_PROMOTE_BISHOP) ? 'b'
         : (m & MOVE_PROMOTE_ROOK)   ? 'r' : 'q';
  buf[5] = 0;
  return 5;
}

namespace {
const char *text_into(char *buf, Move m) {
  if (m == NULL_MOVE_WORD) {
    strcpy(buf, "null");
  } else {
    write_move_text(m, buf);
  }
  return buf;
}

bool is_file_letter(char c) { return (c >= 'a' && c <= 'h') || (c >= 'A' && c <= 'H'); }
bool is_rank_digit(char c) { return c >= '1' && c <= '8'; }
int file_index(char c) { return (c | 0x20) - 'a'; }

// Mover bits of the from word and victim bits of the to word (bit 17 for an empty target).
Move board_bits_of(int from, int to) {
  return (position.at(from) & BOARD_MOVER_MASK) ^
         ((position.at(to) ^ MOVE_EMPTY_TARGET) & BOARD_VICTIM_MASK);
}

Move promotion_bits(char letter, bool upper_case_too) {
  char c = upper_case_too ? char(letter | 0x20) : letter;
  switch (c) {
    case 'b': return PROMOTION_BITS_BISHOP;
    case 'n': return PROMOTION_BITS_KNIGHT;
    case 'q': return PROMOTION_BITS_QUEEN;
    case 'r': return PROMOTION_BITS_ROOK;
    default: return 0;
  }
}

Move parse_squares(const char *text, bool board_bits) {
  for (int i = 0; i < 4; ++i) {
    if (!text[i]) return 0;
    if (i % 2 == 0 ? !is_file_letter(text[i]) : !is_rank_digit(text[i])) return 0;
  }
  int from = square_of(file_index(text[0]), text[1] - '1');
  int to = square_of(file_index(text[2]), text[3] - '1');
  Move m = make_square_move(from, to);
  if (board_bits) m |= board_bits_of(from, to);
  return m;
}
}  // namespace

const char *move_text(Move m) {
  static char buf[8];
  return text_into(buf, m);
}

const char *move_text2(Move m) {
  static char buf[8];
  return text_into(buf, m);
}

Move parse_move_plain(const char *text, bool board_bits) {
  Move m = parse_squares(text, board_bits);
  if (m) m |= promotion_bits(text[4], true);
  return m;
}

Move parse_move(const char *text, bool board_bits) {
  if (strncmp(text, "0000", 4) == 0 || strncmp(text, "a1a1", 4) == 0 ||
      strncmp(text, "A1A1", 4) == 0)
    return 0;
  Move m = parse_squares(text, board_bits);
  if (!m) return 0;
  m |= promotion_bits(text[4], false);
  if (board_bits && word_type(position.at(move_from(m))) == TYPE_PAWN && position.ep_square &&
      move_to(m) == position.ep_square)
    m |= MOVE_EN_PASSANT;
  return m;
}

// ---- figurine text ----

namespace {

// Chess-font letters by piece code.
const char figurine_letters[14] = {0, 0, 'i', 'I', 'k', 'K', 'j', 'J', 'l', 'L', 'm', 'M', 'n', 'N'};

// Pieces of the code (other than the mover, now on `to`) that also reach `to`.
uint64_t other_candidates(int code, int to, bool captured) {
  const uint64_t occ = position.occupied;
  const uint64_t same = position.bitboards[code] & ~square_bit(to);
  const int colour = code & 1;
  switch (code >> 1) {
    case 1: return captured ? same & (colour == WHITE ? pawn_attacks_b[to] : pawn_attacks_w[to]) : 0;
    case 2: return same & knight_attacks[to];
    case 3: return same & bishop_attacks(to, occ);
    case 4: return same & rook_attacks(to, occ);
    case 5: return same & queen_attacks(to, occ);
    default: return 0;
  }
}

// A candidate stays when its removal exposes the own king to no enemy slider.
bool leaves_king_safe(int candidate, int colour) {
  const int king = position.king_square[colour];
  if (king >= 64) return true;
  const uint64_t occ = position.occupied & ~square_bit(candidate);
  const int enemy = colour ^ 1;
  const uint64_t diag = position.bitboards[WHITE_BISHOP + enemy] | position.bitboards[WHITE_QUEEN + enemy];
  const uint64_t line = position.bitboards[WHITE_ROOK + enemy] | position.bitboards[WHITE_QUEEN + enemy];
  return !(bishop_attacks(king, occ) & diag) && !(rook_attacks(king, occ) & line);
}

}  // namespace

const char *figurine_move_text(Move m, const UndoRecord *state, const PlyRecord *ply, int side) {
  const PlyRecord *next = ply + 1;
  const bool check = (next->attacks_w & position.bitboards[BLACK_KING]) ||
                     (next->attacks_b & position.bitboards[WHITE_KING]);
  return figurine_move_text_checked(m, state, check, side);
}

const char *figurine_move_text_checked(Move m, const UndoRecord *state, bool check, int side) {
  static char buf[16];
  const int from = move_from(m), to = move_to(m);
  const int code = word_code(position.at(to));
  char *o = buf;
  if (code == WHITE_KING + side && file_of(from) == 4 && (from == SQ_E1 || from == SQ_E8) &&
      (to == from - 2 || to == from + 2)) {
    strcpy(buf, to == from - 2 ? "0-0-0" : "0-0");
    if (check) strcat(buf, "+");
    return buf;
  }
  const bool captured = state->captured_code != 0;
  if (code >= WHITE_PAWN && ((code >> 1) != 1 || captured)) *o++ = figurine_letters[code];
  uint64_t candidates = code >= WHITE_PAWN ? other_candidates(code, to, captured) : 0;
  int left = 0;
  bool on_from_file = false;
  for (uint64_t c = candidates; c;) {
    int s = pop_lowest(c);
    if (!leaves_king_safe(s, code & 1)) continue;
    ++left;
    if (file_of(s) == file_of(from)) on_from_file = true;
  }
  if (left >= 2 || (left == 1 && !on_from_file)) *o++ = char('a' + file_of(from));
  if (left >= 2 || (left == 1 && on_from_file)) *o++ = char('1' + rank_of(from));
  if (captured) *o++ = 'x';
  *o++ = char('a' + file_of(to));
  *o++ = char('1' + rank_of(to));
  if (check) *o++ = '+';
  *o = 0;
  return buf;
}

// ---- hash moves ----

namespace {
// Whether a pawn of colour Us moves from `from` to `to` here: straight ahead onto an empty
// square, two squares from its first rank over an empty one, or diagonally onto an enemy piece
// (own pieces are refused before) or the en-passant square.
template <int Us> bool pawn_moves_to(int from, int to) {
  const uint64_t captures = Us == WHITE ? pawn_attacks_w[from] : pawn_attacks_b[from];
  if (captures & square_bit(to)) return position.at(to) || (position.ep_square && to == position.ep_square);
  if (position.at(to)) return false;
  const int step = Us == WHITE ? 8 : -8;
  if (to == from + step) return true;
  const int first_rank = Us == WHITE ? 1 : 6;
  return rank_of(from) == first_rank && to == from + 2 * step && !position.at(from + step);
}

// Whether the piece of colour Us on `from` can go to `to` the way it moves: a knight or king
// by its step, a slider along an empty path, a pawn as above. Castling is checked apart.
// An entry of another position that shares the bucket and the stored key bits can name a
// square pair that is playable in form only: a bishop through a pawn, a queen over pieces.
template <int Us> bool piece_moves_to(int type, int from, int to) {
  const uint64_t target = square_bit(to);
  switch (type) {
    case TYPE_KNIGHT: return knight_attacks[from] & target;
    case TYPE_BISHOP: return bishop_attacks(from, position.occupied) & target;
    case TYPE_ROOK: return rook_attacks(from, position.occupied) & target;
    case TYPE_QUEEN: return queen_attacks(from, position.occupied) & target;
    case TYPE_KING: return king_attacks[from] & target;
    case TYPE_PAWN: return pawn_moves_to<Us>(from, to);
  }
  return false;
}

template <int Us> Move decode_hash_move(unsigned short_move) {
  constexpr PieceWord own_bit = Us == WHITE ? WORD_WHITE : WORD_BLACK;
  const Move input = short_move & SAME_MOVE_MASK;
  const int from = move_from(input), to = move_to(input);
  const PieceWord from_word = position.at(from), to_word = position.at(to);
  if (!(from_word & own_bit)) return 0;
  if (to_word & (own_bit | WORD_ONE_HOT_KING)) return 0;
  Move m = input | ((from_word & BOARD_MOVER_MASK) ^ (to_word & BOARD_VICTIM_MASK) ^
                    (MOVE_HASH | MOVE_EMPTY_TARGET));
  if (is_promotion<Us ^ 1>(m)) return 0;  // a pawn on its own first rank
  if (is_castling<Us>(m)) {
    const bool king_side = is_king_side_castling(m);
    const int right = Us == WHITE ? (king_side ? CASTLE_WK : CASTLE_WQ) : (king_side ? CASTLE_BK : CASTLE_BQ);
    const int corner = Us == WHITE ? SQ_A1 : SQ_A8;
    const int passed = corner + (king_side ? 5 : 3);
    if (!(position.castling & right) || position.at(passed)) return 0;
    // The rook passes the knight's square on the long side.
    if (!king_side && position.at(corner + 1)) return 0;
  } else if (!piece_moves_to<Us>(move_piece_type(m), from, to)) {
    return 0;
  }
  const Move ep_pattern = Us == WHITE ? 0x80c0 : 0x60c0;
  if (position.ep_square && (m & 0x3800e1ff) == (Move(position.ep_square) | ep_pattern))
    return m | 0x410000018000000ULL;
  if (is_promotion<Us>(m)) return m | 0x5140000000000ULL;
  return m;
}
}  // namespace

Move decode_hash_move_w(unsigned short_move) { return decode_hash_move<WHITE>(short_move); }
Move decode_hash_move_b(unsigned short_move) { return decode_hash_move<BLACK>(short_move); }
