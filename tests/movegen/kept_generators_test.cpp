// The generators against the kept copies of what they were before their latest speed work: the same
// words in the same order, and the same quiet destinations left in the ply record, on game
// positions with history, killers, countermoves and hash moves taken from the position's own moves.
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gen_test_util.h"
#include "kept_generators.h"
#include "position/move_order.h"
#include "tools/engine_walk.h"

namespace {

std::vector<std::string> game_positions(size_t step)
{
    std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
    std::vector<std::string> picked;
    size_t index = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (index++ % step == 0) picked.push_back(line);
    }
    return picked;
}

// The search tables the generators read, filled from the position's own moves so that killers,
// countermoves and history keys match some of the words.
void fill_tables(const std::vector<Move>& moves, std::mt19937_64& rng)
{
    for (auto* table : {&history_w, &history_b})
        for (auto& half : *table)
            for (uint16_t& counter : half) counter = uint16_t(rng() % 3 == 0 ? 0 : rng() & 0xffff);
    auto some_move = [&]() -> Move { return moves.empty() || rng() % 4 == 0 ? 0 : moves[rng() % moves.size()]; };
    for (auto* table : {&countermoves_w, &countermoves_b})
        for (auto& pair : *table)
            for (uint16_t& reply : pair) reply = uint16_t(some_move() & 0xffff);
}

// Two records in a row, the second the node's: the quiet generators read the previous move.
struct Node {
    PlyRecord records[2];
    PlyRecord* ply() { return &records[1]; }
};

template <int Us>
struct Present {
    static void first_phase(Move* l, PlyRecord* p, Move h) { Us == WHITE ? gen_first_phase_w(l, p, h, 1) : gen_first_phase_b(l, p, h, 1); }
    static void tactical(Move* l, uint64_t t, PlyRecord* p, uint64_t d) { Us == WHITE ? gen_captures_checks_w(l, t, p, d) : gen_captures_checks_b(l, t, p, d); }
    static void tactical_unmapped(Move* l, uint64_t t, PlyRecord* p, uint64_t d)
    {
        p->attacks_w = p->attacks_b = 0x00ff00ff00ff00ffull;  // nothing may be read from them
        Us == WHITE ? gen_captures_checks_unmapped_w(l, t, p, d) : gen_captures_checks_unmapped_b(l, t, p, d);
    }
    static void quiets(Move* r, PlyRecord* p) { Us == WHITE ? gen_quiets_w(r, p, 1) : gen_quiets_b(r, p, 1); }
    static void random_quiets(Move* r, PlyRecord* p) { Us == WHITE ? gen_quiets_random_w(r, p) : gen_quiets_random_b(r, p); }
};

template <int Us>
struct Kept {
    static void first_phase(Move* l, PlyRecord* p, Move h) { Us == WHITE ? kept_first_phase_w(l, p, h, 1) : kept_first_phase_b(l, p, h, 1); }
    static void tactical(Move* l, uint64_t t, PlyRecord* p, uint64_t d) { Us == WHITE ? kept_captures_checks_w(l, t, p, d) : kept_captures_checks_b(l, t, p, d); }
    static void quiets(Move* r, PlyRecord* p) { Us == WHITE ? kept_quiets_w(r, p, 1) : kept_quiets_b(r, p, 1); }
    static void random_quiets(Move* r, PlyRecord* p) { Us == WHITE ? kept_quiets_random_w(r, p) : kept_quiets_random_b(r, p); }
};

// What a first phase and the quiet generators after it leave: the whole list and the record's
// quiet destinations.
struct PhaseResult {
    std::vector<Move> first, quiets, random_quiets;
    std::vector<uint64_t> record;
    bool operator==(const PhaseResult&) const = default;
};

template <int Us, typename G>
PhaseResult run_phases(const Node& start, Move hash_move)
{
    PhaseResult result;
    Node node = start;
    Move list[512];
    G::first_phase(list, node.ply(), hash_move);
    result.first = to_vector(list);
    const PlyRecord& r = *node.ply();
    result.record.assign(r.quiet_targets, r.quiet_targets + 64);
    result.record.insert(result.record.end(), {r.pawn_push_targets, r.movable_pieces, r.recapture_mask});
    // The run the picker hands on: the first-phase words without a tactical key.
    auto leftover_run = [&]() {
        Move* run = list + 256;
        Move* out = run;
        for (Move m : result.first)
            if (!(m >> 49)) *out++ = m;
        *out = 0;
        return run;
    };
    Node quiet_node = node;
    Move* run = leftover_run();
    G::quiets(run, quiet_node.ply());
    result.quiets = to_vector(run);
    run = leftover_run();
    std::srand(11);
    G::random_quiets(run, node.ply());
    result.random_quiets = to_vector(run);
    return result;
}

template <int Us, typename G>
std::vector<Move> tactical_of(const Node& start, uint64_t targets, uint64_t destinations, bool unmapped = false)
{
    Node node = start;
    Move list[256];
    if constexpr (std::is_same_v<G, Present<Us>>) {
        if (unmapped) {
            G::tactical_unmapped(list, targets, node.ply(), destinations);
            return to_vector(list);
        }
    }
    G::tactical(list, targets, node.ply(), destinations);
    return to_vector(list);
}

// The run as a search reads it without a full sort: the unordered generator, then
// quiet_in_order place by place; a search that cuts off stops after `wanted` words.
template <int Us>
std::vector<Move> quiets_taken_in_order(Move* run, PlyRecord* ply, bool random, size_t wanted)
{
    if (random) Us == WHITE ? gen_quiets_random_unordered_w(run, ply) : gen_quiets_random_unordered_b(run, ply);
    else Us == WHITE ? gen_quiets_unordered_w(run, ply, 1) : gen_quiets_unordered_b(run, ply, 1);
    std::vector<Move> taken;
    for (int place = 0; taken.size() < wanted; ++place) {
        const Move m = quiet_in_order(run, place, place);
        if (!m) break;
        taken.push_back(m);
    }
    return taken;
}

// Every prefix a search may read (cut off after one, two or three words, or none) is the
// prefix of the sorted run, with history and random keys.
template <int Us>
void compare_lazy_order(const Node& start, Move hash_move, const std::string& fen)
{
    for (const bool random : {false, true}) {
        Node node = start;
        Move list[512];
        Us == WHITE ? gen_first_phase_w(list, node.ply(), hash_move, 1) : gen_first_phase_b(list, node.ply(), hash_move, 1);
        Move* out = list;
        for (Move* p = list; *p; ++p)
            if (!(*p >> 49)) *out++ = *p;
        *out = 0;
        const std::vector<Move> leftover(list, out);
        const PlyRecord record = *node.ply();

        auto fresh_run = [&](Move* run) {
            std::copy(leftover.begin(), leftover.end(), run);
            run[leftover.size()] = 0;
            *node.ply() = record;
            std::srand(23);
            return run;
        };
        Move sorted[256];
        if (random) Us == WHITE ? gen_quiets_random_w(fresh_run(sorted), node.ply()) : gen_quiets_random_b(fresh_run(sorted), node.ply());
        else Us == WHITE ? gen_quiets_w(fresh_run(sorted), node.ply(), 1) : gen_quiets_b(fresh_run(sorted), node.ply(), 1);
        const std::vector<Move> expected = to_vector(sorted);
        for (const size_t wanted : {size_t(1), size_t(2), size_t(3), expected.size() + 1}) {
            Move run[256];
            const std::vector<Move> taken = quiets_taken_in_order<Us>(fresh_run(run), node.ply(), random, wanted);
            const std::vector<Move> prefix(expected.begin(), expected.begin() + std::min(wanted, expected.size()));
            EXPECT_EQ(taken, prefix) << fen << (random ? " random keys" : " history keys") << ", " << wanted
                                     << " words wanted";
        }
    }
}

template <int Us>
void compare_position(const std::string& fen, std::mt19937_64& rng)
{
    PlyRecord* root = setup_fen(fen.c_str());
    if (walk_king_attacked(Us)) return;
    Move legal[WALK_LIST_SIZE];
    const std::vector<Move> moves(legal, walk_legal_moves<Us>(legal, root, false));
    fill_tables(moves, rng);

    Node node{};
    node.records[0].move = moves.empty() ? 0 : moves[rng() % moves.size()] ^ 0x100;  // some previous move
    node.records[1] = *root;
    node.records[1].killers[0] = moves.empty() ? 0 : moves[rng() % moves.size()] & 0x1ffffffffffffull;
    node.records[1].killers[1] = moves.empty() ? 0 : moves[rng() % moves.size()] & 0x1ffffffffffffull;

    for (const Move hash_move : {Move(0), moves.empty() ? Move(0) : moves[rng() % moves.size()]}) {
        EXPECT_TRUE((run_phases<Us, Present<Us>>(node, hash_move) == run_phases<Us, Kept<Us>>(node, hash_move)))
            << fen << " hash move " << (hash_move ? text_of(hash_move) : "none");
        compare_lazy_order<Us>(node, hash_move, fen);
    }
    const uint64_t enemy = position.bitboards[Us ^ 1];
    const uint64_t targets_kinds[] = {enemy, enemy & ~position.bitboards[WHITE_PAWN + (Us ^ 1)],
                                      position.bitboards[WHITE_QUEEN + (Us ^ 1)] | position.bitboards[WHITE_ROOK + (Us ^ 1)]};
    for (const uint64_t targets : targets_kinds)
        for (const uint64_t destinations : {enemy, ~position.bitboards[Us]}) {
            const std::vector<Move> kept = tactical_of<Us, Kept<Us>>(node, targets, destinations);
            const std::vector<Move> present = tactical_of<Us, Present<Us>>(node, targets, destinations);
            const std::vector<Move> unmapped = tactical_of<Us, Present<Us>>(node, targets, destinations, true);
            EXPECT_EQ(present, kept) << fen;
            EXPECT_EQ(unmapped, kept) << fen << " without maps";
        }
}

TEST(KeptGenerators, PresentGeneratorsListTheSameWords)
{
    std::mt19937_64 rng(19);
    const std::vector<std::string> fens = game_positions(4);
    ASSERT_EQ(fens.size(), 500u);
    for (const std::string& fen : fens) {
        setup_fen(fen.c_str());
        side_to_move == WHITE ? compare_position<WHITE>(fen, rng) : compare_position<BLACK>(fen, rng);
        if (HasFailure()) break;
    }
}

}  // namespace
