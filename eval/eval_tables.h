// Constant tables of the static evaluation and the packed middlegame/endgame score.
//
// Every score here is in tenths of a centipawn. A PackedScore holds (mg << 16) + eg in one
// 32-bit word so that one integer addition updates both halves; accumulators start from
// PACKED_BIAS so that no borrow crosses from the low half into the high half.
#pragma once

#include <array>
#include <cstdint>

using PackedScore = int32_t;

constexpr uint32_t PACKED_BIAS = 0x80008000u;

constexpr PackedScore packed(int mg, int eg) {
    return static_cast<PackedScore>(static_cast<uint32_t>(mg) * 65536u + static_cast<uint32_t>(eg));
}

// Halves of an accumulator that started at PACKED_BIAS.
constexpr int packed_mg(uint32_t acc) { return static_cast<int>((acc >> 16) & 0xffff) - 0x8000; }
constexpr int packed_eg(uint32_t acc) { return static_cast<int>(acc & 0xffff) - 0x8000; }

// Middlegame/endgame blend by the game phase p (256 = all pieces on the board).
constexpr int blend_by_phase(int mg, int eg, int phase) {
    return (mg * phase + eg * (256 - phase)) / 256;
}

// Fields of the MaterialKey that the evaluation reads.
constexpr uint32_t material_key_index(uint64_t mk) { return static_cast<uint32_t>(mk & 0x1ffff); }
constexpr int material_key_balance(uint64_t mk) { return static_cast<int>((mk >> 17) & 0xff); }  // pawns + 128
constexpr int material_key_phase(uint64_t mk) { return static_cast<int>((mk >> 25) & 0x1ff); }
constexpr uint32_t material_key_signature(uint64_t mk) { return static_cast<uint32_t>((mk >> 34) & 0x3fff); }

// Bits of the piece-presence signature (MaterialKey bits 34-47 shifted down to bit 0).
constexpr uint32_t SIG_WB_LIGHT = 1u << 0;
constexpr uint32_t SIG_WB_DARK = 1u << 1;
constexpr uint32_t SIG_BB_LIGHT = 1u << 2;
constexpr uint32_t SIG_BB_DARK = 1u << 3;
constexpr uint32_t SIG_WQ = 1u << 4;
constexpr uint32_t SIG_BQ = 1u << 5;
constexpr int SIG_WN_SHIFT = 6;
constexpr int SIG_BN_SHIFT = 8;
constexpr int SIG_WR_SHIFT = 10;
constexpr int SIG_BR_SHIFT = 12;
constexpr uint32_t SIGNATURE_COUNT = 1u << 14;

// Piece-square values, [piece code - 2][square]: X * 2^32 + mg * 2^16 + eg. X is non-zero only
// for pawns: the pawn's file weight in a field chosen by its colour and square colour, so that
// the running sum (pst_score) also counts pawns per colour complex in bits 32-51.
extern std::array<std::array<int64_t, 64>, 12> piece_square_table;

// Writes the knight, bishop, rook, queen and king rows (the pawn rows are constant data).
// Runs once as a static initialiser before main; it only copies values (no POPCNT).
void init_piece_square_tables();

// Weighted pawn counts carried in bits 32-51 of pst_score.
struct PawnColourCounts {
    int white_light, white_dark, black_light, black_dark;
};
constexpr PawnColourCounts pawn_colour_counts(int64_t pst_score) {
    uint64_t x = static_cast<uint64_t>(pst_score) >> 32;
    return {static_cast<int>(x & 31), static_cast<int>((x >> 5) & 31), static_cast<int>((x >> 10) & 31),
            static_cast<int>((x >> 15) & 31)};
}

// Material corrections by MaterialKey bits 0-16, in units of 1024 per pawn.
constexpr uint32_t MATERIAL_TABLE_SIZE = 118104;
constexpr uint32_t MATERIAL_INDEX_LIMIT = 118098;  // first index no real material reaches
extern const std::array<int16_t, MATERIAL_TABLE_SIZE> material_table;

// The material correction of a key; a key whose index field lies past the table (impossible
// material) gets no correction instead of a read past the table.
inline int material_correction(uint64_t mk) {
    uint32_t i = material_key_index(mk);
    return i < MATERIAL_TABLE_SIZE ? material_table[i] : 0;
}

// Endgame scale by signature (x / 128).
extern const std::array<uint8_t, SIGNATURE_COUNT> endgame_scale;

// King safety by attack counter.
constexpr int KING_SAFETY_SIZE = 512;
extern const std::array<PackedScore, KING_SAFETY_SIZE> king_safety_table;

// Start-up check: recomputes a king-safety table by its generating rule and reports every entry
// that differs (index, built-in value, computed value); returns the number of differing entries.
int compare_king_safety_table(const PackedScore* table, void (*report)(int index, int built_in, int computed));
// The rule itself for one entry, computed as the start-up check does (double precision).
PackedScore king_safety_rule(int index);

// What a knight on a square adds to the attack counter against a king: [king square][knight square].
extern const std::array<std::array<int8_t, 64>, 64> knight_king_proximity;

// Passed-pawn bonuses [condition][rank 4..7 as 0..3].
enum PasserCondition { PASSER_OWN_PATH_FREE, PASSER_ENEMY_PATH_FREE, PASSER_STOP_EMPTY, PASSER_PATH_DEFENDED };
extern const std::array<std::array<PackedScore, 4>, 4> passer_terms;

// Square masks by colour and square (Black's are the colour mirror of White's).
using SquareMasks = std::array<std::array<uint64_t, 64>, 2>;
extern const SquareMasks forward_file_mask;    // squares ahead on the file
extern const SquareMasks forward_ranks_mask;   // every square on the ranks ahead
extern const SquareMasks pawn_defender_mask;   // squares from which a pawn of the colour attacks the square
// Squares from which the enemy king cannot catch a passed pawn: [pawn colour][side to move][square].
extern const std::array<SquareMasks, 2> race_square_mask;
extern const SquareMasks race_support_mask;    // own king squares that escort an advanced passer
extern const SquareMasks trapped_rook_mask;    // [colour][own king square]
