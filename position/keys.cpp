// Key constants and the from-scratch computation of the keys and the material key.
#include "position/position.h"

Position position;
int side_to_move = WHITE;
int32_t piece_bias[12];

namespace {

// The key constants come from a fixed splitmix64 sequence evaluated by the compiler, so they are
// part of the program and identical in both builds and in every process.
constexpr uint64_t splitmix64(uint64_t &state) {
  // Each call advances the state by a fixed odd increment and mixes the result with two
  // xor-shift-multiply rounds, so successive calls give successive, well-spread values of one
  // sequence.
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Holds 12 by 64 piece keys, 16 castling keys and 8 en-passant keys, one per file.
struct KeyTables {
  uint64_t pieces[12][64];
  uint64_t castling[16];
  uint64_t ep[8];
};

constexpr KeyTables make_key_tables() {
  KeyTables t{};
  // The order of the draws fixes every key: the piece keys come first, then four single castling
  // keys, then the file keys, so inserting or reordering a draw changes all later keys.
  uint64_t state = 0x5a656c766f4b6579ULL;
  for (auto &row : t.pieces)
    for (auto &k : row) k = splitmix64(state);
  uint64_t single[4] = {splitmix64(state), splitmix64(state), splitmix64(state), splitmix64(state)};
  // Each castling entry is the xor of the single keys for its set bits. For example, rights 5
  // (bits 0 and 2) gives single[0] ^ single[2]. Xoring two entries therefore cancels the bits they
  // share.
  for (int rights = 0; rights < 16; ++rights) {
    uint64_t k = 0;
    for (int bit = 0; bit < 4; ++bit)
      if (rights & (1 << bit)) k ^= single[bit];
    t.castling[rights] = k;
  }
  for (auto &k : t.ep) k = splitmix64(state);
  return t;
}

constexpr KeyTables key_tables = make_key_tables();

}  // namespace

// Spelled out through constant expressions so that no initialiser runs at start-up.
#define ROW(i) ZELVO_EXPAND_ROW(key_tables.pieces[i])
// Row index is the piece code minus 2, as compute_key uses it.
const uint64_t zobrist_pieces[12][64] = {
#define ZELVO_EXPAND_ROW(r)                                                                       \
  {r[0],  r[1],  r[2],  r[3],  r[4],  r[5],  r[6],  r[7],  r[8],  r[9],  r[10], r[11], r[12],     \
   r[13], r[14], r[15], r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25],     \
   r[26], r[27], r[28], r[29], r[30], r[31], r[32], r[33], r[34], r[35], r[36], r[37], r[38],     \
   r[39], r[40], r[41], r[42], r[43], r[44], r[45], r[46], r[47], r[48], r[49], r[50], r[51],     \
   r[52], r[53], r[54], r[55], r[56], r[57], r[58], r[59], r[60], r[61], r[62], r[63]}
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5),
    ROW(6), ROW(7), ROW(8), ROW(9), ROW(10), ROW(11),
};
// Type order: none, knight, bishop, pawn, king, queen, rook, none.
#define NO_PIECE {}
// Indexed by colour, then type, then square. The first colour takes the even rows of
// zobrist_pieces and the second the odd rows, so both tables give one key for each piece.
const uint64_t zobrist_by_type[2][8][64] = {
    {NO_PIECE, ROW(2), ROW(4), ROW(0), ROW(10), ROW(8), ROW(6), NO_PIECE},
    {NO_PIECE, ROW(3), ROW(5), ROW(1), ROW(11), ROW(9), ROW(7), NO_PIECE},
};
#undef NO_PIECE
#undef ROW
#undef ZELVO_EXPAND_ROW
#define C key_tables.castling
const uint64_t zobrist_castling[16] = {C[0], C[1], C[2],  C[3],  C[4],  C[5],  C[6],  C[7],
                                       C[8], C[9], C[10], C[11], C[12], C[13], C[14], C[15]};
#undef C
#define E key_tables.ep
const uint64_t zobrist_ep[8] = {E[0], E[1], E[2], E[3], E[4], E[5], E[6], E[7]};
#undef E

// Each entry clears the castling bits tied to its square. For example, h1 gives 14, dropping bit
// 1; a1 gives 13, dropping bit 2; e1 gives 12, dropping both. On the eighth rank, a8, e8 and h8
// drop bit 8, bits 4 and 8, and bit 4.
const int castle_masks[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  15, 15, 15, 3,  15, 15, 11,  //
};

const int64_t castling_rights_score[16] = {
    -castling_rights_value(0), -castling_rights_value(1), -castling_rights_value(2), -castling_rights_value(3),
    -castling_rights_value(4), -castling_rights_value(5), -castling_rights_value(6), -castling_rights_value(7),
    -castling_rights_value(8), -castling_rights_value(9), -castling_rights_value(10), -castling_rights_value(11),
    -castling_rights_value(12), -castling_rights_value(13), -castling_rights_value(14), -castling_rights_value(15),
};


// Starts from the kings' constant and adds count times increment for each code. Bishops are split
// by square colour: light ones go to the code's own slot, dark ones to a separate slot. For
// example, two white bishops, one on each colour, add one increment to each slot.
MaterialKey compute_material_key(const Position *p) {
  MaterialKey k = MATERIAL_KEY_KINGS;
  for (int code = WHITE_PAWN; code <= BLACK_QUEEN; ++code) {
    uint64_t set = p->bitboards[code];
    if (code == WHITE_BISHOP || code == BLACK_BISHOP) {
      int dark_slot = code == WHITE_BISHOP ? SLOT_WHITE_DARK_BISHOP : SLOT_BLACK_DARK_BISHOP;
      k += uint64_t(count_squares(set & LIGHT_SQUARES)) * material_increments[code - 2];
      k += uint64_t(count_squares(set & DARK_SQUARES)) * material_increments[dark_slot];
    } else {
      k += uint64_t(count_squares(set)) * material_increments[code - 2];
    }
  }
  return k;
}

// Xors the key of each occupied square, the entry for the low four castling bits, the file key
// when there is an en-passant square, and the side key when White is to move.
uint64_t compute_key(const Position *p, int side) {
  uint64_t k = 0;
  for (int sq = 0; sq < 64; ++sq) {
    PieceWord w = p->at(sq);
    if (w) k ^= zobrist_pieces[word_code(w) - 2][sq];
  }
  k ^= zobrist_castling[p->castling & 15];
  if (p->ep_square) k ^= zobrist_ep[p->ep_square & 7];
  if (side == WHITE) k ^= SIDE_KEY;
  return k;
}

uint64_t compute_pawn_key(const Position *p) {
  // The seed includes the castling rights, so equal pawn structures with different rights get
  // different keys.
  uint64_t k = zobrist_pieces[WHITE_PAWN - 2][SQ_A1] ^ zobrist_castling[p->castling & 15];
  for (int sq = 0; sq < 64; ++sq) {
    PieceWord w = p->at(sq);
    if ((w & 14) == 2) k ^= zobrist_pieces[word_code(w) - 2][sq];
  }
  for (int sq = 0; sq < 64; ++sq) {
    PieceWord w = p->at(sq);
    if ((w & 14) == 12) k ^= zobrist_pieces[word_code(w) - 2][sq];
  }
  for (int sq = 0; sq < 64; ++sq) {
    PieceWord w = p->at(sq);
    // Bishops add only a key for their square colour, not their square. Two white bishops on dark
    // squares add the same key twice and cancel out.
    if ((w & 14) == 6) {
      int colour = w == piece_words[WHITE_BISHOP] ? WHITE : BLACK;
      k ^= bishop_colour_keys[colour][(DARK_SQUARES >> sq) & 1];
    }
  }
  return k;
}
