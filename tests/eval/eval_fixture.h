// Helpers of the evaluation tests: positions from FEN, their colour-flipped twins, the data set.
#pragma once

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/ply_record.h"

// Sets the game position; the root ply record gets the side to move.
inline bool load_fen(const std::string& fen) {
    if (!parse_fen(fen.c_str())) return false;
    PlyRecord* root = &ply_stack[1];
    root->side = side_to_move;
    root->sign = side_to_move == WHITE ? 1 : -1;
    root->neg_sign = -root->sign;
    return true;
}

inline int evaluate_root() { return evaluate(&ply_stack[1]); }

// Evaluation of a FEN from White's point of view.
inline int evaluate_fen(const std::string& fen) {
    if (!load_fen(fen)) return 1 << 30;
    return evaluate_root();
}

// The same position with the board mirrored top to bottom, colours and side to move exchanged,
// castling rights and the en-passant square mirrored.
inline std::string colour_flipped(const std::string& fen) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < fen.size()) {
        size_t end = fen.find(' ', start);
        if (end == std::string::npos) end = fen.size();
        if (end > start) fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> ranks;
    start = 0;
    const std::string& board = fields[0];
    for (size_t slash; (slash = board.find('/', start)) != std::string::npos; start = slash + 1)
        ranks.push_back(board.substr(start, slash - start));
    ranks.push_back(board.substr(start));
    auto swap_case = [](std::string s) {
        for (char& c : s) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
        return s;
    };
    std::string out;
    for (size_t i = ranks.size(); i-- > 0;) out += swap_case(ranks[i]) + (i ? "/" : "");
    out += fields.size() > 1 && fields[1] == "b" ? " w" : " b";
    std::string castling = fields.size() > 2 ? fields[2] : "-";
    if (castling != "-") {
        std::string swapped = swap_case(castling), ordered;
        for (char c : std::string("KQkq"))
            if (swapped.find(c) != std::string::npos) ordered += c;
        castling = ordered;
    }
    out += " " + castling;
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep != "-") ep[1] = static_cast<char>('1' + ('8' - ep[1]));
    out += " " + ep;
    for (size_t i = 4; i < fields.size(); ++i) out += " " + fields[i];
    return out;
}

// The FENs of a data file (comment lines skipped, trailing operations cut off at ';' or " bm").
inline std::vector<std::string> read_positions(const std::string& file) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        for (const char* end_mark : {";", " bm "}) {
            size_t cut = line.find(end_mark);
            if (cut != std::string::npos) line.resize(cut);
        }
        fens.push_back(line);
    }
    return fens;
}
