// The game position between searches: the "position" command and the game-position move.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "position/attacks.h"
#include "position/fen.h"
#include "search/ply_record.h"

namespace {

void move_piece_keyed(int code, int from, int to) {
  position.at(to) = piece_words[code];
  position.at(from) = 0;
  position.key ^= zobrist_pieces[code - 2][from] ^ zobrist_pieces[code - 2][to];
}

// Castling needs the king on its start square, the right and the rook on its corner.
bool castling_possible(int side, int from, int to) {
  int base = side == WHITE ? SQ_A1 : SQ_A8;
  if (from != base + 4 || (to != base + 6 && to != base + 2)) return false;
  bool king_side = to == base + 6;
  int right = side == WHITE ? (king_side ? CASTLE_WK : CASTLE_WQ) : (king_side ? CASTLE_BK : CASTLE_BQ);
  int rook_square = base + (king_side ? 7 : 0);
  for (int s = std::min(from, rook_square) + 1; s < std::max(from, rook_square); ++s)
    if (position.at(s)) return false;
  return (position.castling & right) && position.at(rook_square) == piece_words[WHITE_ROOK + side];
}

bool enemy_pawn_beside(int square, int enemy) {
  int code = WHITE_PAWN + enemy;
  return (file_of(square) > 0 && position.at(square - 1) == piece_words[code]) ||
         (file_of(square) < 7 && position.at(square + 1) == piece_words[code]);
}

void play_null_move() {
  side_to_move ^= 1;
  position.key ^= SIDE_KEY;
  position.halfmove_clock = 0;
  // The en-passant square belonged to the side that just passed; kept, it would make the
  // position fail the validity test.
  if (position.ep_square) {
    position.key ^= zobrist_ep[position.ep_square & 7];
    position.ep_square = 0;
  }
}

uint64_t board_occupancy() {
  uint64_t occupied = 0;
  for (int s = 0; s < 64; ++s)
    if (position.at(s)) occupied |= square_bit(s);
  return occupied;
}

bool king_attacked(int side) {
  for (int s = 0; s < 64; ++s)
    if (position.at(s) == piece_words[WHITE_KING + side]) return attackers_of(&position, s, side ^ 1) != 0;
  return false;
}

// The move fits the way its piece moves on this board: sliders need the squares between them
// empty, pawns push onto empty squares and capture diagonally (en passant onto the en-passant
// square), the king steps or castles with the right, the rook and no attacked square on its way.
bool move_fits_board(int side, PieceWord mover, int from, int to, bool captures) {
  const uint64_t target = square_bit(to), occupied = board_occupancy();
  switch (word_type(mover)) {
    case TYPE_KNIGHT: return knight_attacks[from] & target;
    case TYPE_BISHOP: return bishop_attacks(from, occupied) & target;
    case TYPE_ROOK: return rook_attacks(from, occupied) & target;
    case TYPE_QUEEN: return queen_attacks(from, occupied) & target;
    case TYPE_KING:
      if (king_attacks[from] & target) return true;
      return castling_possible(side, from, to) && !captures && !king_attacked(side) &&
             !attackers_of(&position, (from + to) / 2, side ^ 1);
    case TYPE_PAWN: {
      const int up = side == WHITE ? 8 : -8;
      if (to == from + up) return !captures;
      if (to == from + 2 * up)
        return !captures && rank_of(from) == (side == WHITE ? 1 : 6) && !position.at(from + up);
      const uint64_t diagonal = side == WHITE ? pawn_attacks_w[from] : pawn_attacks_b[from];
      return (diagonal & target) && (captures || (position.ep_square && to == position.ep_square));
    }
    default: return false;
  }
}

// Repetition detection reads only the positions since the last capture or pawn move; when a long
// game fills the game's share of the key history, older keys make room, so that games of any
// length are followed whole.
void make_room_in_history() {
  Position &p = position;
  if (p.history_count < MAX_GAME_MOVES) return;
  const int keep = std::min(p.halfmove_clock, MAX_GAME_MOVES - 1);
  std::memmove(p.key_history, p.key_history + (p.history_count - keep), size_t(keep) * sizeof p.key_history[0]);
  p.history_count = keep;
  p.halfmove_clock = keep;  // only a clock beyond the kept keys changes, and it stays far past 100
}

void record_key() {
  make_room_in_history();
  position.key_history[position.history_count] = position.key;
  position.history_count += 1;
}

// The move on the board words, keys, rights, clock and en-passant square; no legality test.
void play_on_board(Move m, int side) {
  const int enemy = side ^ 1;
  const int from = move_from(m), to = move_to(m);
  const PieceWord mover_word = position.at(from), target_word = position.at(to);
  const int code = word_code(mover_word);
  const bool castles = word_type(mover_word) == TYPE_KING && (to == from + 2 || to == from - 2);

  const int old_rights = position.castling;
  const int new_rights = old_rights & castle_masks[to] & castle_masks[from];
  position.halfmove_clock += 1;
  position.pawn_key ^= zobrist_castling[old_rights ^ new_rights];
  position.key ^= zobrist_castling[old_rights ^ new_rights];
  position.pst_score += castling_rights_score[old_rights ^ new_rights];
  position.castling = new_rights;

  const int old_ep = position.ep_square;
  if (old_ep) {
    position.key ^= zobrist_ep[old_ep & 7];
    position.ep_square = 0;
  }

  position.at(from) = 0;
  position.key ^= zobrist_pieces[code - 2][to] ^ zobrist_pieces[code - 2][from];
  position.captured_code = word_code(target_word);
  if (target_word) {
    position.key ^= zobrist_pieces[word_code(target_word) - 2][to];
    position.halfmove_clock = 0;
  } else if (castles) {
    position.halfmove_clock = 0;
    bool king_side = file_of(to) == 6;
    int rook_from = to + (king_side ? 1 : -2), rook_to = to + (king_side ? -1 : 1);
    move_piece_keyed(WHITE_ROOK + side, rook_from, rook_to);
  }
  position.at(to) = mover_word;

  if (word_type(mover_word) == TYPE_PAWN) {
    position.halfmove_clock = 0;
    const int last_rank = side == WHITE ? 7 : 0;
    if (to == old_ep && !target_word && file_of(from) != file_of(to)) {
      int victim = to ^ 8;
      position.at(victim) = 0;
      position.key ^= zobrist_pieces[WHITE_PAWN + enemy - 2][victim];
    } else if (rank_of(to) == last_rank) {
      // A promotion without a piece letter (or with an unknown one) becomes a queen.
      int type = move_promotion_type(m);
      if (type != TYPE_KNIGHT && type != TYPE_BISHOP && type != TYPE_ROOK) type = TYPE_QUEEN;
      int promoted = type_to_code[type] + side;
      position.at(to) = piece_words[promoted];
      position.key ^= zobrist_pieces[code - 2][to] ^ zobrist_pieces[promoted - 2][to];
    } else if ((from ^ to) == 16 && enemy_pawn_beside(to, enemy)) {
      position.ep_square = (from + to) / 2;
      position.key ^= zobrist_ep[position.ep_square & 7];
    }
  }
  side_to_move ^= 1;
  position.key ^= SIDE_KEY;
}

}  // namespace

bool make_game_move(Move m) {
  const int side = side_to_move;
  if (m == 0) {
    if (king_attacked(side)) return false;  // passing is no way out of check
    record_key();
    play_null_move();
    return true;
  }
  const int from = move_from(m), to = move_to(m);
  const PieceWord mover_word = position.at(from), target_word = position.at(to);
  if (!mover_word || (word_code(mover_word) & 1) != side) return false;
  if (target_word && ((word_code(target_word) & 1) == side || word_type(target_word) == TYPE_KING))
    return false;
  if (!move_fits_board(side, mover_word, from, to, target_word != 0)) return false;
  // A move that leaves the own king attacked is taken back whole.
  static Position before;
  before = position;
  record_key();
  play_on_board(m, side);
  if (king_attacked(side)) {
    position = before;
    side_to_move = side;
    return false;
  }
  return true;
}

namespace {

bool is_null_move_text(const char *s) {
  return strncmp(s, "0000", 4) == 0 || strncmp(s, "a1a1", 4) == 0 || strncmp(s, "A1A1", 4) == 0;
}

// One move of the HTML rows: the rows hold the last four full moves of the line.
void add_html_move(char rows[4][128], Move m, int move_count, int mover, size_t chars_to_end) {
  int adj = mover == WHITE ? -4 : 1;
  int d = 3 - (int(chars_to_end) + adj) / 10;
  if (d < 0 || d > 3) return;
  refresh_position_state(&position);
  // The check mark reads the attack maps of the ply record after the one passed in.
  if (side_to_move == WHITE) fill_attack_maps_w(&ply_stack[1]);
  else fill_attack_maps_b(&ply_stack[1]);
  char *row = rows[d];
  size_t used = strlen(row);
  if (used == 0) {
    used += snprintf(row, 128, "<font style=\"width:40px\">%d.</font>", move_count / 2 + 1);
    if (mover == BLACK && used < 128)
      used += snprintf(row + used, 128 - used, "<font style=\"width:66px\">></font>");
  }
  if (used >= 128) return;
  const char *text = figurine_move_text(m, position.state(), &ply_stack[0], mover);
  if (mover == WHITE) snprintf(row + used, 128 - used, "<font style=\"width:66px\">%s</font>", text);
  else snprintf(row + used, 128 - used, "%s", text);
}

}  // namespace

int game_ply_count = 0;

int apply_position_command(const char *line, char rows[4][128], size_t *kept_length) {
  static char work[POSITION_COMMAND_CHARS];
  snprintf(work, sizeof work, "%s", line);
  char *fen = strstr(work, "fen");
  char *moves = strstr(work, "moves ");
  if (fen && moves && fen > moves) fen = nullptr;  // "fen" inside the move list is no FEN
  if (fen && moves) moves[-1] = 0;

  // A refused FEN leaves the game position as it was.
  if (fen && !parse_fen(fen[3] ? fen + 4 : fen + 3)) return -1;
  if (!fen) parse_fen(START_FEN);

  int count = 0;
  size_t kept = strlen(work);
  for (int d = 0; d < 4; ++d) rows[d][0] = 0;
  if (moves) {
    const char *s = moves + 6;
    while (*s == ' ') ++s;
    while (*s) {
      kept = size_t(s - work);
      int mover = side_to_move;
      Move m = parse_move(s, true);
      if (m == 0 && !is_null_move_text(s)) break;  // no move: the rest of the list is not read
      if (!make_game_move(m)) break;
      ++count;
      add_html_move(rows, m, count, mover, strlen(s));
      // Move texts are four or five characters; step past this one.
      int length = 4;
      while (s[length] && s[length] != ' ') ++length;
      kept = size_t(s - work) + size_t(length);
      if (length > 5) break;
      s += length;
      while (*s == ' ') ++s;
    }
  }
  // Without a move played the kept command ends where the FEN text ended, blanks included (they
  // count in its syntax check): a FEN without its en-passant field would read a trailing
  // "moves" as that field when the command is applied again.
  if (moves && count == 0) kept = moves > work ? size_t(moves - work - 1) : 0;
  else while (kept > 0 && work[kept - 1] == ' ') --kept;
  if (kept_length) *kept_length = kept;
  refresh_position_state(&position);
  game_ply_count = count;
  return count;
}

bool play_game_move(const char *text, char *command, size_t command_size) {
  Move m = parse_move(text, true);
  if (m == 0 && !is_null_move_text(text)) return false;
  size_t move_length = 0;
  while (text[move_length] && text[move_length] != ' ' && text[move_length] != '\n' &&
         text[move_length] != '\r')
    ++move_length;
  // The stored command is re-applied after each search: the move goes behind its move list,
  // which it starts when the command has none.
  size_t used = strlen(command);
  const bool ends_in_moves = used >= 5 && strcmp(command + used - 5, "moves") == 0;
  const bool has_moves = strstr(command, "moves ") != nullptr || ends_in_moves;
  const char *joiner = has_moves ? " " : " moves ";
  if (used + strlen(joiner) + move_length + 1 > command_size) return false;
  if (!make_game_move(m)) return false;
  snprintf(command + used, command_size - used, "%s%.*s", joiner, int(move_length), text);
  refresh_position_state(&position);
  game_ply_count++;
  return true;
}
