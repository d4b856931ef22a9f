// The one global position: board of piece words, piece bitboards, incrementally kept keys,
// the 64-byte state block that make saves and unmake restores, and the key history.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// ---- colours, squares, square sets ------------------------------------------------------------

enum Colour : int { WHITE = 0, BLACK = 1 };

constexpr uint64_t DARK_SQUARES = 0xaa55aa55aa55aa55ULL;
constexpr uint64_t LIGHT_SQUARES = ~DARK_SQUARES;

constexpr int square_of(int file, int rank) { return rank * 8 + file; }
constexpr int file_of(int square) { return square & 7; }
constexpr int rank_of(int square) { return square >> 3; }
constexpr uint64_t square_bit(int square) { return 1ULL << square; }

// Pieces of a set are visited lowest square first.
inline int lowest_square(uint64_t set) { return std::countr_zero(set); }
inline uint64_t clear_lowest(uint64_t set) { return set & (set - 1); }
inline int pop_lowest(uint64_t &set) {
  int square = std::countr_zero(set);
  set &= set - 1;
  return square;
}
inline int count_squares(uint64_t set) { return std::popcount(set); }

// Named squares used by castling and its tests.
enum : int {
  SQ_A1 = 0, SQ_B1 = 1, SQ_C1 = 2, SQ_D1 = 3, SQ_E1 = 4, SQ_F1 = 5, SQ_G1 = 6, SQ_H1 = 7,
  SQ_A8 = 56, SQ_B8 = 57, SQ_C8 = 58, SQ_D8 = 59, SQ_E8 = 60, SQ_F8 = 61, SQ_G8 = 62, SQ_H8 = 63,
};

// ---- piece codes, piece types, piece words ----------------------------------------------------

// PieceCode: 4 bits, the low bit is the colour.
enum PieceCode : int {
  EMPTY = 0,
  WHITE_PAWN = 2, BLACK_PAWN = 3,
  WHITE_KNIGHT = 4, BLACK_KNIGHT = 5,
  WHITE_BISHOP = 6, BLACK_BISHOP = 7,
  WHITE_ROOK = 8, BLACK_ROOK = 9,
  WHITE_QUEEN = 10, BLACK_QUEEN = 11,
  WHITE_KING = 12, BLACK_KING = 13,
};

// PieceType: 3 bits inside piece words and moves.
enum PieceType : int {
  TYPE_NONE = 0, TYPE_KNIGHT = 1, TYPE_BISHOP = 2, TYPE_PAWN = 3,
  TYPE_KING = 4, TYPE_QUEEN = 5, TYPE_ROOK = 6,
};

// White code of a piece type (add the colour for Black); the type order is not the code order.
inline constexpr int type_to_code[8] = {0, WHITE_KNIGHT, WHITE_BISHOP, WHITE_PAWN,
                                        WHITE_KING, WHITE_QUEEN, WHITE_ROOK, 0};

using PieceWord = uint64_t;

// Piece words by code: code, colour bit, type, exchange bits, one-hot type, type again and the
// ordering bits that generators copy into capture moves.
inline constexpr PieceWord piece_words[14] = {
    0, 0,
    0x101980001c0280d2ULL, 0x101980001c0280e3ULL,
    0x106980000a1f8054ULL, 0x106980000a1f8065ULL,
    0x11298000111f8096ULL, 0x11298000111f80a7ULL,
    0x1a298000309b8198ULL, 0x1a298000309b81a9ULL,
    0x322980002847815aULL, 0x322980002847816bULL,
    0x10018000202f811cULL, 0x10018000202f812dULL,
};

constexpr PieceWord WORD_CODE_MASK = 0xf;
constexpr PieceWord WORD_WHITE = 1ULL << 4;
constexpr PieceWord WORD_BLACK = 1ULL << 5;
constexpr PieceWord WORD_TYPE_MASK = 0x1c0;            // bits 6-8
constexpr PieceWord WORD_EXCHANGE_MASK = 0x1f8000;     // bits 15-20
constexpr PieceWord WORD_ONE_HOT_MASK = 0x7e00000;     // bits 21-26
constexpr PieceWord WORD_ONE_HOT_KING = 1ULL << 21;
constexpr PieceWord WORD_CAPTURED_TYPE_MASK = 0x38000000;  // bits 27-29

inline constexpr int word_code(PieceWord w) { return int(w & WORD_CODE_MASK); }
inline constexpr int word_type(PieceWord w) { return int((w >> 6) & 7); }

// ---- castling -----------------------------------------------------------------------------------

enum : int { CASTLE_WK = 1, CASTLE_WQ = 2, CASTLE_BK = 4, CASTLE_BQ = 8 };

// The castling rights that survive a move touching a square.
extern const int castle_masks[64];
// By the set of rights a move removes: minus the piece-square value of those rights.
extern const int64_t castling_rights_score[16];
// Middlegame value of a set of castling rights in packed units (White's rights count for White).
inline constexpr int64_t castling_rights_value(int rights) {
  return ((rights & CASTLE_WK ? 100 : 0) + (rights & CASTLE_WQ ? 20 : 0) -
          (rights & CASTLE_BK ? 100 : 0) - (rights & CASTLE_BQ ? 20 : 0)) * int64_t(65536);
}

// ---- keys ---------------------------------------------------------------------------------------

// Fixed key constants, compiled into the program so every process and both builds agree.
extern const uint64_t zobrist_pieces[12][64];  // [code - 2][square]
// The same keys by [colour][piece type][square], the type as in piece words and moves; the rows of
// the types 0 and 7, which no piece has, are zero.
extern const uint64_t zobrist_by_type[2][8][64];
extern const uint64_t zobrist_castling[16];    // entry x = xor of the single rights in x
extern const uint64_t zobrist_ep[8];           // by file of the en-passant square
constexpr uint64_t SIDE_KEY = 0x2b5f86b85a7d3e98ULL;  // in the key when White is to move

// Pawn-and-king key of a bishop by its colour and the colour of its square.
constexpr uint64_t BISHOP_KEY_WHITE_DARK = 0x1cdd2c1990d18b82ULL;
constexpr uint64_t BISHOP_KEY_WHITE_LIGHT = 0x5b5be68669f3efb1ULL;
constexpr uint64_t BISHOP_KEY_BLACK_DARK = 0x88971596b48623e9ULL;
constexpr uint64_t BISHOP_KEY_BLACK_LIGHT = 0x6ee19f4ae7391a20ULL;
// [colour][1 on a dark square, 0 on a light one]
inline constexpr uint64_t bishop_colour_keys[2][2] = {
    {BISHOP_KEY_WHITE_LIGHT, BISHOP_KEY_WHITE_DARK},
    {BISHOP_KEY_BLACK_LIGHT, BISHOP_KEY_BLACK_DARK},
};

// ---- material key -------------------------------------------------------------------------------

using MaterialKey = uint64_t;

// Slots of the material increments and of piece_bias: code - 2, except that bishops on dark
// squares use the king rows 10 and 11.
constexpr int SLOT_WHITE_DARK_BISHOP = 10;
constexpr int SLOT_BLACK_DARK_BISHOP = 11;
inline constexpr MaterialKey material_increments[12] = {
    0x01000000000205b2ULL, 0x00fffffffffe3342ULL,  // pawns
    0x0100010008060002ULL, 0x0100040007fa0006ULL,  // knights
    0x0101000410060012ULL, 0x010400100ffa0036ULL,  // bishops on light squares
    0x01001000300a00a2ULL, 0x010040002ff601e6ULL,  // rooks
    0x0100004070140001ULL, 0x010000806fec0000ULL,  // queens
    0x0101000810060012ULL, 0x010400200ffa0036ULL,  // bishops on dark squares
};
// Two kings, balance 128: the start of a from-scratch material key.
constexpr MaterialKey MATERIAL_KEY_KINGS = 0x0200000001000000ULL;

// Material adjustment per piece on the board (slots as for the material increments); the go
// set-up fills it, position.material_bias is its sum over the pieces on the board.
extern int32_t piece_bias[12];

// ---- the position record ------------------------------------------------------------------------

// The state block: copied as one 64-byte block by make (into an UndoRecord) and by unmake (back).
// One field list serves both records, so that their layouts cannot drift apart; the 64-bit
// fields are aligned to 8 so that the 32-bit build has the same layout.
#define ZELVO_STATE_BLOCK_FIELDS(first_alignment)                                          \
  first_alignment int32_t castling;                                                      \
  int32_t ep_square; /* 0 for none (a1 can never be an en-passant square) */             \
  int32_t halfmove_clock;                                                                \
  int32_t history_count; /* index of the next free key_history entry */                  \
  alignas(8) int64_t pst_score;                                                          \
  int32_t captured_code;                                                                 \
  alignas(8) uint64_t key;                                                               \
  alignas(8) uint64_t pawn_key;                                                          \
  alignas(8) MaterialKey material_key;                                                   \
  int32_t material_bias;

struct UndoRecord {
  ZELVO_STATE_BLOCK_FIELDS()
};
static_assert(sizeof(UndoRecord) == 64, "the state block is one 64-byte record");

constexpr int BOARD_OFFSET = 32;   // square s is board entry s + 32; a zero guard band around it
constexpr int KEY_HISTORY_SIZE = 1024;
constexpr int NO_SQUARE = 64;      // king square of a side without a king

struct Position {
  PieceWord board[128];
  uint64_t bitboards[14];  // 0 all White, 1 all Black, 2..13 by piece code
  int32_t king_square[2];
  uint64_t occupied;
  ZELVO_STATE_BLOCK_FIELDS(alignas(64))
  alignas(64) uint64_t key_history[KEY_HISTORY_SIZE];

  PieceWord &at(int square) { return board[square + BOARD_OFFSET]; }
  PieceWord at(int square) const { return board[square + BOARD_OFFSET]; }
  UndoRecord *state() { return reinterpret_cast<UndoRecord *>(&castling); }
  const UndoRecord *state() const { return reinterpret_cast<const UndoRecord *>(&castling); }
};
static_assert(offsetof(Position, key_history) - offsetof(Position, castling) == sizeof(UndoRecord));

extern Position position;
extern int side_to_move;  // colour to move in the game position; make and unmake leave it alone

// ---- derived state from the board ---------------------------------------------------------------

MaterialKey compute_material_key(const Position *p);
int64_t compute_pst_score(const Position *p);
uint64_t compute_key(const Position *p, int side);
uint64_t compute_pawn_key(const Position *p);
// Recompute every derived field from the 64 board words, castling and ep_square.
void refresh_position_state(Position *p);
void refresh_record_state(Position *p, int side);
