// Test-only program: "evaluate FEN" prints the static evaluation of the position in centipawns
// from White's point of view on its last line.
#include <cstdio>
#include <string>

#include "eval/evaluate.h"
#include "eval/pawn_eval.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/ply_record.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: evaluate FEN\n");
        return 2;
    }
    std::string fen = argv[1];
    for (int i = 2; i < argc; ++i) fen += std::string(" ") + argv[i];
    if (!parse_fen(fen.c_str())) {
        std::fprintf(stderr, "not a legal position: %s\n", fen.c_str());
        return 1;
    }
    PlyRecord* root = &ply_stack[1];
    root->side = side_to_move;
    root->sign = side_to_move == WHITE ? 1 : -1;
    root->neg_sign = -root->sign;
    allocate_pawn_hash();
    std::printf("%d\n", evaluate(root));
    return 0;
}
