// The move word: its low 16 bits say which move it is, the bits above carry what the generators
// know about it and an ordering key, so that a list sorts as plain unsigned integers.
#pragma once
#include <cstdint>

#include "position/position.h"

struct PlyRecord;

// Bits  0-5 to, 6-8 mover type, 9 check, 10-15 from, 16 safe, 17-21 exchange value (17: empty
// target), 21-26 one-hot mover, 27-29 captured type, 32-48 ordering key, 42-44 promotion type,
// 45-48 one-hot promotion piece, 50 promotion, 51-61 victim class, 58 en passant, 63 hash move.
using Move = uint64_t;
// The low 16 bits of a move: to, mover type, check, from.
using ShortMove = uint16_t;

constexpr Move NO_MOVE = 0;            // also ends a move list
constexpr Move NULL_MOVE_WORD = 11;    // printed as "null"

constexpr Move MOVE_TO_MASK = 0x3f;
constexpr Move MOVE_TYPE_MASK = 0x1c0;
constexpr Move MOVE_CHECK = 1ULL << 9;
constexpr Move MOVE_FROM_MASK = 0xfc00;
constexpr Move MOVE_SAFE = 1ULL << 16;
constexpr Move MOVE_EMPTY_TARGET = 1ULL << 17;
constexpr Move MOVE_VALUE_MASK = 0x3e0000;  // handed to the exchange tests
constexpr Move MOVE_ONE_HOT_MASK = 0x7e00000;
constexpr Move MOVE_CAPTURED_MASK = 0x38000000;
constexpr Move MOVE_PROMOTION_TYPE_MASK = 0x7ULL << 42;
constexpr Move MOVE_PROMOTION_ONE_HOT_MASK = 0xfULL << 45;
constexpr Move MOVE_PROMOTE_BISHOP = 1ULL << 45;
constexpr Move MOVE_PROMOTE_ROOK = 1ULL << 46;
constexpr Move MOVE_PROMOTE_KNIGHT = 1ULL << 47;
constexpr Move MOVE_PROMOTE_QUEEN = 1ULL << 48;
constexpr Move MOVE_PROMOTION = 1ULL << 50;
constexpr Move MOVE_EN_PASSANT = 1ULL << 58;
constexpr Move MOVE_HASH = 1ULL << 63;

constexpr Move SAME_MOVE_MASK = 0xfc3f;  // from and to squares
constexpr Move SAME_PROMOTION_MASK = SAME_MOVE_MASK | MOVE_PROMOTION_ONE_HOT_MASK;
constexpr Move BOARD_MOVER_MASK = 0x7e001c0;             // mover type and one-hot bits of a word
constexpr Move BOARD_VICTIM_MASK = 0x2952000038020000;   // victim bits of (word ^ 0x20000)

// Promotion bits that the parsers add per letter (type, one-hot bit, bit 50, pawn type).
constexpr Move PROMOTION_BITS_BISHOP = 0x42800000000c0;
constexpr Move PROMOTION_BITS_KNIGHT = 0x48400000000c0;
constexpr Move PROMOTION_BITS_QUEEN = 0x51400000000c0;
constexpr Move PROMOTION_BITS_ROOK = 0x45800000000c0;

// Quiet-move templates: template ^ (from << 10) ^ to, plus the ordering key in bits 32-47.
constexpr Move QUIET_PAWN = 0x40200c0;
constexpr Move QUIET_KNIGHT = 0x2060040;
constexpr Move QUIET_BISHOP = 0x1060080;
constexpr Move QUIET_ROOK = 0x8a0180;
constexpr Move QUIET_QUEEN = 0x520140;
constexpr Move QUIET_KING = 0x230100;

inline constexpr int move_to(Move m) { return int(m & 0x3f); }
inline constexpr int move_from(Move m) { return int((m >> 10) & 0x3f); }
inline constexpr int move_piece_type(Move m) { return int((m >> 6) & 7); }
inline constexpr int move_captured_type(Move m) { return int((m >> 27) & 7); }
inline constexpr int move_promotion_type(Move m) { return int((m >> 42) & 7); }
inline constexpr Move make_square_move(int from, int to) { return Move(from) << 10 | Move(to); }

// Same from and to squares; promotions are told apart by their piece where either is one.
inline constexpr bool same_move(Move a, Move b) { return ((a ^ b) & SAME_MOVE_MASK) == 0; }
inline constexpr bool same_move_with_promotion(Move a, Move b) {
  Move mask = ((a | b) & MOVE_PROMOTION) ? SAME_PROMOTION_MASK : SAME_MOVE_MASK;
  return ((a ^ b) & mask) == 0;
}
// A pawn arriving on the eighth (White) or first (Black) rank.
inline constexpr bool is_promotion_w(Move m) { return (m & 0x1f8) == 0xf8; }
inline constexpr bool is_promotion_b(Move m) { return (m & 0x1f8) == 0xc0; }
// The king from e1 (e8) to c1 or g1 (c8 or g8), nothing captured, check bit ignored.
inline constexpr bool is_castling_w(Move m) { return (m & 0x3800fdfb) == 0x1102; }
inline constexpr bool is_castling_b(Move m) { return (m & 0x3800fdfb) == 0xf13a; }
inline constexpr bool is_king_side_castling(Move m) { return (m & 4) != 0; }
inline constexpr bool is_capture(Move m) {
  return (m & MOVE_CAPTURED_MASK) != 0 || (m & MOVE_EMPTY_TARGET) == 0;
}
inline constexpr bool is_en_passant(Move m) { return (m & MOVE_EN_PASSANT) != 0; }

// Colour-generic forms for code written once per colour.
template <int Us> inline constexpr bool is_promotion(Move m) {
  return Us == WHITE ? is_promotion_w(m) : is_promotion_b(m);
}
template <int Us> inline constexpr bool is_castling(Move m) {
  return Us == WHITE ? is_castling_w(m) : is_castling_b(m);
}

// ---- move texts ---------------------------------------------------------------------------------

// Coordinate text ("e2e4", "e7e8q"); "null" for the null move word. Static buffers, one each.
const char *move_text(Move m);
const char *move_text2(Move m);
// Into the caller's buffer (at least 6 characters); returns 4, or 5 with a promotion letter.
int write_move_text(Move m, char *buf);
// Coordinate text of the best root move (root_moves entry 0).
const char *best_move_text();
// Text to move word; 0 when the text does not begin with a square pair.
Move parse_move_plain(const char *text, bool board_bits);
// As above, and 0 for the null move texts "0000", "a1a1", "A1A1"; lower-case promotion letters only.
Move parse_move(const char *text, bool board_bits);
// Figurine text of a move just made, for the HTML log.
const char *figurine_move_text(Move m, const UndoRecord *state, const PlyRecord *ply, int side);
// The same with the check mark given: a search knows whether its move checks before the
// attack maps of the next record are built.
const char *figurine_move_text_checked(Move m, const UndoRecord *state, bool check, int side);
// A 16-bit from << 10 | to from the hash table to a full move word, 0 when not playable.
Move decode_hash_move_w(unsigned short_move);
Move decode_hash_move_b(unsigned short_move);
