// Benchmark: evaluations per second over the real-game position set, with every pawn-hash and
// evaluation-cache lookup missing, with the pawn hash warm, and as evaluation-cache hits.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/pawn_eval.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/hash_table.h"
#include "search/ply_record.h"

namespace {

struct Loaded {
    Position record;
    int side;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, long count, double secs, long checksum) {
    std::printf("%-44s %10.0f evaluations/s  (%ld in %.3f s, checksum %ld)\n", what, count / secs, count, secs,
                checksum);
}

}  // namespace

int main(int argc, char** argv) {
    // Default: the shared data beside the source tree.
    std::string source = __FILE__;
    std::string file = argc > 1 ? argv[1]
                                : source.substr(0, source.rfind('/')) + "/../../shared/data/positions.epd";
    int rounds = argc > 2 ? std::stoi(argv[2]) : 50;
    std::vector<Loaded> positions;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (!parse_fen(line.c_str())) continue;
        positions.push_back({position, side_to_move});
    }
    if (positions.empty()) {
        std::fprintf(stderr, "no positions in %s\n", file.c_str());
        return 1;
    }
    hash_memory_allocate(64);
    clear_hash_table();
    allocate_pawn_hash();
    PlyRecord* root = &ply_stack[1];
    // Everything the evaluation reads lies before the key history: copy only that part.
    auto set_up = [root](const Loaded& p) {
        std::memcpy(static_cast<void*>(&position), &p.record, offsetof(Position, key_history));
        root->side = p.side;
        root->sign = p.side == WHITE ? 1 : -1;
    };
    // Runs one kind of evaluation over every position `rounds` times and prints its rate.
    auto measure = [&](const char* what, auto&& evaluate_one) {
        long checksum = 0;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            for (const Loaded& p : positions) {
                set_up(p);
                checksum += evaluate_one(p);
            }
        }
        report(what, static_cast<long>(positions.size()) * rounds, seconds_since(start), checksum);
    };
    measure("full evaluation, pawn hash missing", [root](const Loaded&) {
        pawn_hash[(position.pawn_key >> 8) & (PAWN_HASH_ENTRIES - 1)].key = 0;
        return evaluate(root);
    });
    measure("full evaluation, pawn hash hits", [root](const Loaded&) { return evaluate(root); });
    measure("evaluation-cache hits (positional part)", [root](const Loaded& p) {
        int positional = 0;
        return probe_eval_cache(position.key, p.side, &positional) ? positional : evaluate(root);
    });
    return 0;
}
