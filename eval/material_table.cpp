// The material table: corrections to the plain material balance by the material on the board.
//
// How the rule was chosen. The values we have are a handful of fixed rows, nearly all of them
// pawnless endings against a bare or nearly bare king (a lone knight or bishop cancels its own
// balance, two knights alone -180, a rook alone +580, bishop and knight +251, a lone pawn +171,
// rook against bishop -1735 and against knight -1687, two bishops alone +1109), and the
// invariants: bare kings, the start position and "same pieces, no queens" are 0, every value lies
// within -4096..6144. So few rows cannot pin down a general formula; the table is therefore:
//  1. a small general part that reads the rows as instances of two ideas: the bishop pair is
//     worth something, and a side without pawns that leads by at most a minor piece can rarely
//     convert its lead, so most of that lead is taken back;
//  2. the given rows as fixed points on top of it.
// The index cannot see Black's queens (they are not part of it), so a value must not depend on
// White's queen either: otherwise a position and its colour-flipped twin would read different
// corrections. Every value is built as h(White, Black) - h(Black, White) and every fixed row is
// written together with its colour mirror, so the table is exactly antisymmetric: the entry of
// the colour-swapped material is the negated entry. That also gives 0 whenever both sides have
// the same pieces, queens or not.
#include "eval/eval_tables.h"

namespace {

// Pieces of one side as the index counts them (queens are left out, see above).
struct SideMaterial {
    int knights, bishops, rooks, pawns;
};
constexpr int encode_index(int white_queen, SideMaterial w, SideMaterial b) {
    return white_queen + 2 * w.knights + 6 * b.knights + 18 * w.bishops + 54 * b.bishops + 162 * w.rooks +
           486 * b.rooks + 1458 * w.pawns + 13122 * b.pawns;
}

constexpr int PAWN = 1024;
constexpr int BISHOP_PAIR = 350;
constexpr int PAWNLESS_LEAD_TAKEN_BACK = 3;  // quarters of the lead

constexpr int piece_material(const SideMaterial& s) { return 3 * s.knights + 3 * s.bishops + 5 * s.rooks; }

// What one side's material is worth beyond its plain balance, against the other side's.
constexpr int side_correction(const SideMaterial& own, const SideMaterial& other) {
    int v = 0;
    if (own.bishops == 2) v += BISHOP_PAIR;
    if (own.pawns == 0) {
        int lead = piece_material(own) - piece_material(other) - other.pawns;
        if (lead > 0 && lead <= 3) v -= lead * PAWN * PAWNLESS_LEAD_TAKEN_BACK / 4;
    }
    return v;
}

struct FixedRow {
    SideMaterial white, black;
    int value;
};
constexpr SideMaterial NONE{0, 0, 0, 0};
constexpr FixedRow FIXED_ROWS[] = {
    {{1, 0, 0, 0}, NONE, -3 * PAWN},    // lone knight
    {{0, 1, 0, 0}, NONE, -3 * PAWN},    // lone bishop
    {{2, 0, 0, 0}, NONE, -180},         // two knights
    {{0, 0, 1, 0}, NONE, 580},          // rook
    {{1, 1, 0, 0}, NONE, 251},          // bishop and knight
    {{0, 0, 0, 1}, NONE, 171},          // one pawn
    {{0, 0, 1, 0}, {0, 1, 0, 0}, -1735},  // rook against bishop
    {{0, 0, 1, 0}, {1, 0, 0, 0}, -1687},  // rook against knight
    {{0, 2, 0, 0}, NONE, 1109},         // two bishops
};

constexpr std::array<int16_t, MATERIAL_TABLE_SIZE> build_material_table() {
    std::array<int16_t, MATERIAL_TABLE_SIZE> t{};
    // Digits in index order, the lowest (White's queen) innermost: the value ignores it.
    int i = 0;
    for (int bp = 0; bp < 9; ++bp)
        for (int wp = 0; wp < 9; ++wp)
            for (int br = 0; br < 3; ++br)
                for (int wr = 0; wr < 3; ++wr)
                    for (int bb = 0; bb < 3; ++bb)
                        for (int wb = 0; wb < 3; ++wb)
                            for (int bn = 0; bn < 3; ++bn)
                                for (int wn = 0; wn < 3; ++wn, i += 2) {
                                    SideMaterial w{wn, wb, wr, wp}, b{bn, bb, br, bp};
                                    auto v = static_cast<int16_t>(side_correction(w, b) - side_correction(b, w));
                                    t[i] = v;
                                    t[i + 1] = v;
                                }
    for (const FixedRow& row : FIXED_ROWS) {
        for (int white_queen = 0; white_queen < 2; ++white_queen) {
            t[encode_index(white_queen, row.white, row.black)] = static_cast<int16_t>(row.value);
            t[encode_index(white_queen, row.black, row.white)] = static_cast<int16_t>(-row.value);
        }
    }
    return t;
}

}  // namespace

constinit const std::array<int16_t, MATERIAL_TABLE_SIZE> material_table = build_material_table();
