// The search tables' part of a new game: learned tables back to their seeds, replies forgotten.
#include <cstring>

#include "position/attacks.h"
#include "position/position.h"
#include "search/gain_tables.h"
#include "search/move_tables.h"
#include "search/seed_tables.h"

namespace {

void seed_history(uint16_t (&history)[2][1024], int colour, const SeedTables& seeds) {
    for (int half = 0; half < 2; ++half)
        for (int check = 0; check < 2; ++check)
            for (int type = TYPE_KNIGHT; type <= TYPE_ROOK; ++type) {
                const uint16_t* row = seeds.history_seed[half][type_to_code[type] + colour - 2];
                // The index follows the history layout: check at bit 9, type in bits 6 to 8,
                // to-square in bits 0 to 5. Both check values get the same seed row, and type
                // numbers outside knight to rook are not written here, so they keep what they
                // held.
                for (int s = 0; s < 64; ++s) history[half][check << 9 | type << 6 | s] = row[s];
            }
}

void seed_gains(int8_t (&gains)[65536], int colour, const SeedTables& seeds) {
    // Only slots 0 to 3 of each 1024-entry from-block are filled below, so the rest stay 0; for
    // example, from 10, slot 1, to 27 is entry 10331.
    std::memset(gains, 0, sizeof gains);
    const int pieces = colour == WHITE ? SEED_WHITE_PIECES : SEED_BLACK_PIECES;
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to) {
            bool knight_jump = (knight_attacks[from] >> to & 1) != 0;
            // Slot 1 takes the same block as slot 2 when the step is a knight jump, and the next
            // block otherwise.
            const int block_of_slot[4] = {pieces + 2, knight_jump ? pieces : pieces + 1, pieces, SEED_PAWNS};
            for (int slot = 0; slot < 4; ++slot)
                gains[from * 1024 + slot * 64 + to] = seeds.gain_seed[block_of_slot[slot]][from][to];
        }
}

// Row of a captured piece code in the capture-gain tables: its piece type, 0 for no piece.
int captured_type(int code) { return code >= WHITE_PAWN && code <= BLACK_KING ? word_type(piece_words[code]) : 0; }

}  // namespace

void reset_search_tables() {
    const SeedTables& seeds = seed_tables();
    seed_history(history_w, WHITE, seeds);
    seed_history(history_b, BLACK, seeds);
    for (PlyRecord& record : ply_stack) record.killers[0] = record.killers[1] = 0;
    std::memset(evasion_countermoves_w, 0, sizeof evasion_countermoves_w);
    std::memset(evasion_countermoves_b, 0, sizeof evasion_countermoves_b);
    std::memset(countermoves_w, 0, sizeof countermoves_w);
    std::memset(countermoves_b, 0, sizeof countermoves_b);
    seed_gains(gain_table_w, WHITE, seeds);
    seed_gains(gain_table_b, BLACK, seeds);
    for (int code = 0; code < 16; ++code) {
        // Odd codes fill White's table and even codes fill Black's, at the row of the captured
        // type; a code outside pawn to king lands on row 0.
        int16_t(&row)[64] = (code & 1) ? capture_gain_w[captured_type(code)] : capture_gain_b[captured_type(code)];
        std::memcpy(row, seeds.capture_gain_seed[code], sizeof row);
    }
}
