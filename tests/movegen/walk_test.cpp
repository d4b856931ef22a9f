// The generators against the reference generator on whole trees, and perft counts.
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gen_test_util.h"
#include "position/make_move.h"
#include "search/node_hook.h"
#include "tools/engine_walk.h"
#include "tools/reference_moves.h"

namespace {

// ---- test data -------------------------------------------------------------------------------------

struct PerftLine {
    std::string fen;
    // Counts keyed by depth.
    std::map<int, uint64_t> counts;       // with bishop promotions
    std::map<int, uint64_t> nobp_counts;  // bishop promotions never generated
};

std::vector<std::string> data_lines(const char* file)
{
    // A missing file gives no lines instead of an error, and the count checks below then fail.
    std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Each line holds a FEN up to the first ';', then fields of a depth word and a count, optionally
// led by "nobp". For example, " D1 20" gives word "D1", depth 1 (the first character is dropped)
// and count 20.
std::vector<PerftLine> perft_lines()
{
    std::vector<PerftLine> result;
    // The file is read twice, once here for the count and once for parsing.
    EXPECT_EQ(data_lines("perft.epd").size(), 26u);
    for (const std::string& line : data_lines("perft.epd")) {
        PerftLine p;
        std::stringstream fields(line);
        std::string field;
        std::getline(fields, p.fen, ';');
        while (std::getline(fields, field, ';')) {
            std::stringstream words(field);
            std::string word;
            words >> word;
            bool nobp = word == "nobp";
            if (nobp) words >> word;
            uint64_t count = 0;
            words >> count;
            (nobp ? p.nobp_counts : p.counts)[std::stoi(word.substr(1))] = count;
        }
        result.push_back(p);
    }
    return result;
}

// ---- per-node comparison ---------------------------------------------------------------------------

// What tells two moves apart: from, to and the promotion piece.
uint64_t identity(Move m)
{
    // Keys, check bits and other flags are left out, and the one-hot promotion piece is kept only
    // when the promotion flag is set, so two words for the same move compare equal.
    return (m & SAME_MOVE_MASK) | ((m & MOVE_PROMOTION) ? (m & MOVE_PROMOTION_ONE_HOT_MASK) : 0);
}

// Squares are numbered rank times 8 plus file, so 12 prints as e2; each one-hot promotion bit adds
// its letter.
std::string texts(const std::vector<uint64_t>& ids)
{
    std::string s;
    for (uint64_t id : ids) {
        const int from = move_from(id), to = move_to(id);
        s += ' ';
        s += char('a' + (from & 7));
        s += char('1' + (from >> 3));
        s += char('a' + (to & 7));
        s += char('1' + (to >> 3));
        if (id & MOVE_PROMOTE_QUEEN) s += 'q';
        if (id & MOVE_PROMOTE_ROOK) s += 'r';
        if (id & MOVE_PROMOTE_BISHOP) s += 'b';
        if (id & MOVE_PROMOTE_KNIGHT) s += 'n';
    }
    return s;
}

template <int Us>
std::vector<Move> captures_checks_of(PlyRecord* ply, uint64_t capture_targets, uint64_t destinations)
{
    Move list[WALK_LIST_SIZE];
    Us == WHITE ? gen_captures_checks_w(list, capture_targets, ply, destinations)
                : gen_captures_checks_b(list, capture_targets, ply, destinations);
    return to_vector(list);
}

// The same generator for a record without attack maps: the record's maps are set to nonsense
// first, as the list must not depend on them.
template <int Us>
std::vector<Move> captures_checks_unmapped_of(const PlyRecord* ply, uint64_t capture_targets, uint64_t destinations)
{
    // A copy, so the caller's record keeps its real maps.
    PlyRecord record = *ply;
    record.attacks_w = 0xffff00000000ffffull;
    record.attacks_b = 0x0000ffffffff0000ull;
    Move list[WALK_LIST_SIZE];
    Us == WHITE ? gen_captures_checks_unmapped_w(list, capture_targets, &record, destinations)
                : gen_captures_checks_unmapped_b(list, capture_targets, &record, destinations);
    return to_vector(list);
}

template <int Us>
bool gives_check(Move m)
{
    // The move is unmade before returning, so the board is as it was for the caller's next move.
    UndoRecord undo;
    walk_make<Us>(m, &undo);
    const bool check = walk_king_attacked(Us ^ 1);
    walk_unmake<Us>(m, &undo);
    return check;
}

struct WalkStats {
    uint64_t nodes = 0;
    uint64_t failures = 0;
};

std::string fen_now()
{
    char fen[100];
    board_to_fen(fen);
    return fen;
}

// The do/while(0) makes the macro one statement, so it works after a bare if. It needs a local
// named stats, counts every failure and reports only the first 10.
#define WALK_EXPECT(cond, what)                                                     \
    do {                                                                            \
        if (!(cond)) {                                                              \
            if (stats.failures++ < 10) ADD_FAILURE() << fen_now() << ": " << what; \
        }                                                                           \
    } while (0)

// Identity bits a decoded hash move shares with the generator's word for the same move.
constexpr Move DECODED_BITS = 0xfdff | MOVE_ONE_HOT_MASK | MOVE_CAPTURED_MASK | MOVE_EN_PASSANT;
constexpr Move DECODED_PROMOTION_BITS = MOVE_PROMOTION_TYPE_MASK | MOVE_PROMOTION_ONE_HOT_MASK | MOVE_PROMOTION;

template <int Us>
void compare_node(PlyRecord* ply, WalkStats& stats, std::vector<Move>& engine)
{
    ++stats.nodes;
    Move list[WALK_LIST_SIZE];
    // The engine list is kept for the caller, who walks into the children with it.
    Move* end = walk_legal_moves<Us>(list, ply, false);
    engine.assign(list, end);

    std::vector<uint64_t> got, want;
    for (Move m : engine) got.push_back(identity(m));
    reference::MoveList ref;
    reference::legal_moves<Us>(ref, [](Move) {});
    for (int i = 0; i < ref.count; ++i)
        if (!(ref.moves[i] & MOVE_PROMOTE_BISHOP)) want.push_back(identity(ref.moves[i]));
    // Sorting both lists lets set_difference and the binary searches below work.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    WALK_EXPECT(std::adjacent_find(got.begin(), got.end()) == got.end(), "duplicate moves:" << texts(got));
    std::vector<uint64_t> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    WALK_EXPECT(missing.empty() && extra.empty(), "missing" << texts(missing) << "; extra" << texts(extra));

    for (Move m : engine) {
        // Only one way round: a set check bit must mean a check, while a check without the bit is
        // not tested here.
        if (m & MOVE_CHECK) WALK_EXPECT(gives_check<Us>(m), "check bit without check: " << text_of(m));
        const bool underpromotion = (m & MOVE_PROMOTION) && move_promotion_type(m) != TYPE_QUEEN;
        // Hash decoding is checked only for moves other than underpromotions.
        if (underpromotion) continue;
        const Move decoded = Us == WHITE ? decode_hash_move_w(unsigned(m & SAME_MOVE_MASK))
                                         : decode_hash_move_b(unsigned(m & SAME_MOVE_MASK));
        const Move bits = DECODED_BITS | ((m & MOVE_PROMOTION) ? DECODED_PROMOTION_BITS : 0);
        // For en passant the generator's word may have MOVE_EMPTY_TARGET, which the decoded word
        // lacks, so that bit is masked out.
        const Move wanted = (m & MOVE_EN_PASSANT) ? m & bits & ~MOVE_EMPTY_TARGET : m & bits;
        WALK_EXPECT(decoded && (decoded & bits) == wanted,
                    "hash move " << text_of(m) << " decodes to " << std::hex << decoded << " for " << m);
    }

    // The other way round: a square pair from the hash table that decodes to a move which, made,
    // leaves the own king safe is a legal move here, whatever piece stands on the from-square.
    // Castling is left to its own tests (passing an attacked square is refused after decoding).
    for (uint64_t pieces = position.bitboards[Us]; pieces;) {
        // Every own-piece square is tried as a from-square, against all 64 to-squares.
        const int from = pop_lowest(pieces);
        for (int to = 0; to < 64; ++to) {
            const unsigned short_move = unsigned(make_square_move(from, to));
            const Move decoded = Us == WHITE ? decode_hash_move_w(short_move) : decode_hash_move_b(short_move);
            if (!decoded || is_castling<Us>(decoded)) continue;
            UndoRecord undo;
            walk_make<Us>(decoded, &undo);
            const bool legal = !walk_king_attacked(Us);
            walk_unmake<Us>(decoded, &undo);
            // Only decodings that keep the king safe must be legal moves; the rest are not
            // checked.
            if (legal)
                WALK_EXPECT(std::binary_search(want.begin(), want.end(), identity(decoded)),
                            "hash move " << text_of(decoded) << " decodes, yet no piece can make it");
        }
    }

    // In check the captures-and-checks generator is not tested.
    if (walk_king_attacked(Us)) return;
    // Captures and checks, with every enemy piece a target and quiet checks allowed: legal moves
    // only, every capture but the underpromotions, non-captures only as checks or promotions.
    const std::vector<Move> tactical = captures_checks_of<Us>(ply, position.bitboards[Us ^ 1], ~position.bitboards[Us]);
    std::vector<uint64_t> tactical_ids;
    for (Move m : tactical) {
        tactical_ids.push_back(identity(m));
        WALK_EXPECT(std::binary_search(want.begin(), want.end(), identity(m)), "illegal capture or check " << text_of(m));
        if (m & MOVE_CHECK) WALK_EXPECT(gives_check<Us>(m), "check bit without check: " << text_of(m));
        // A non-capture that is not a promotion must carry the check bit.
        if (!is_capture(m) && !(m & MOVE_PROMOTION))
            WALK_EXPECT(m & MOVE_CHECK, "quiet move without check: " << text_of(m));
    }
    std::sort(tactical_ids.begin(), tactical_ids.end());
    WALK_EXPECT(std::adjacent_find(tactical_ids.begin(), tactical_ids.end()) == tactical_ids.end(),
                "duplicate captures or checks");
    // The reverse direction: each capture in the full list, underpromotions aside, must be among
    // the tactical moves.
    for (Move m : engine) {
        const bool underpromotion = (m & MOVE_PROMOTION) && move_promotion_type(m) != TYPE_QUEEN;
        if (is_capture(m) && !underpromotion)
            WALK_EXPECT(std::binary_search(tactical_ids.begin(), tactical_ids.end(), identity(m)),
                        "capture missing from captures and checks: " << text_of(m));
    }
    // With only enemy squares as destinations, the list must hold captures and promotions alone.
    const std::vector<Move> captures = captures_checks_of<Us>(ply, position.bitboards[Us ^ 1], position.bitboards[Us ^ 1]);
    for (Move m : captures)
        WALK_EXPECT(is_capture(m) || (m & MOVE_PROMOTION), "enemy destinations only, yet " << text_of(m));
    // Built without the maps, both lists are the same words in the same order.
    WALK_EXPECT(captures_checks_unmapped_of<Us>(ply, position.bitboards[Us ^ 1], ~position.bitboards[Us]) == tactical,
                "captures and checks differ without the attack maps");
    // The unmapped generator is compared word for word, so the order matters as well as the set of
    // words.
    WALK_EXPECT(captures_checks_unmapped_of<Us>(ply, position.bitboards[Us ^ 1], position.bitboards[Us ^ 1]) == captures,
                "captures differ without the attack maps");
}

template <int Us>
void walk_and_compare(int depth, PlyRecord* ply, WalkStats& stats)
{
    std::vector<Move> moves;
    compare_node<Us>(ply, stats, moves);
    // At depth 1 only this node is compared; each level below adds one ply.
    if (depth <= 1) return;
    for (Move m : moves) {
        UndoRecord undo;
        walk_make<Us>(m, &undo);
        // Each child uses the next record on the ply stack.
        walk_and_compare<Us ^ 1>(depth - 1, ply + 1, stats);
        walk_unmake<Us>(m, &undo);
    }
}

WalkStats compare_tree(const std::string& fen, int depth)
{
    WalkStats stats;
    PlyRecord* root = setup_fen(fen.c_str());
    node_countdown = INT64_MAX / 2;
    side_to_move == WHITE ? walk_and_compare<WHITE>(depth, root, stats) : walk_and_compare<BLACK>(depth, root, stats);
    EXPECT_EQ(stats.failures, 0u) << fen;
    return stats;
}

// Every `step`-th position of the real-game file.
std::vector<std::string> game_positions(size_t step)
{
    std::vector<std::string> all = data_lines("positions.epd"), picked;
    EXPECT_EQ(all.size(), 2000u);
    for (size_t i = 0; i < all.size(); i += step) picked.push_back(all[i]);
    return picked;
}

// Nodes with the lists made: the root and the plies below it, `depth` levels in all.
TEST(GeneratorsAgainstReference, StandardPositionsThreeLevels)
{
    uint64_t nodes = 0;
    // The perft file is parsed again on each pass; the first six FENs are walked.
    for (size_t i = 0; i < 6; ++i) nodes += compare_tree(perft_lines()[i].fen, 3).nodes;
    EXPECT_GT(nodes, 5000u);
}

TEST(GeneratorsAgainstReference, SomeGamePositionsThreeLevels)
{
    uint64_t nodes = 0;
    for (const std::string& fen : game_positions(40)) nodes += compare_tree(fen, 3).nodes;
    EXPECT_GT(nodes, 30000u);
}

TEST(GeneratorsAgainstReference, PerftPositionsOneLevel)
{
    // At depth 1 only the root of each position is compared.
    for (const PerftLine& p : perft_lines()) compare_tree(p.fen, 1);
}

TEST(LongGeneratorsAgainstReference, GamePositionsThreeLevels)
{
    for (const std::string& fen : game_positions(5)) compare_tree(fen, 3);
}

// Random games from every real-game position, compared at each node on the way: they reach
// the odd positions (promotions of both colours, bare kings, en passant) trees of depth 3 miss.
template <int Us>
void random_playout(int plies, PlyRecord* ply, std::mt19937& random, WalkStats& stats)
{
    std::vector<Move> moves;
    compare_node<Us>(ply, stats, moves);
    // The game stops after its plies or at a node with no legal moves.
    if (plies == 0 || moves.empty()) return;
    const Move m = moves[random() % moves.size()];
    UndoRecord undo;
    walk_make<Us>(m, &undo);
    random_playout<Us ^ 1>(plies - 1, ply + 1, random, stats);
    walk_unmake<Us>(m, &undo);
}

TEST(LongGeneratorsAgainstReference, RandomPlayoutsFromGamePositions)
{
    // A fixed seed makes the playouts the same on each run.
    std::mt19937 random(20261214);
    for (const std::string& fen : game_positions(1)) {
        WalkStats stats;
        PlyRecord* root = setup_fen(fen.c_str());
        node_countdown = INT64_MAX / 2;
        // Each playout unmakes its moves on the way back, so all four games start from the same
        // root.
        for (int game = 0; game < 4; ++game)
            side_to_move == WHITE ? random_playout<WHITE>(60, root, random, stats)
                                  : random_playout<BLACK>(60, root, random, stats);
        EXPECT_EQ(stats.failures, 0u) << fen;
    }
}

// ---- perft counts ----------------------------------------------------------------------------------

uint64_t perft_of(const std::string& fen, int depth, bool bishop_promotions)
{
    // The record returned by setup is not needed, as engine_perft works from the set-up position.
    setup_fen(fen.c_str());
    return engine_perft(depth, bishop_promotions);
}

// Counts up to `limit` leaves: with bishop promotions added beside the queen promotions the
// published counts, without them the counts of a tree that never promotes to a bishop.
void check_counts(uint64_t limit)
{
    // Only depths whose expected count is at most the limit are run, which keeps the short test
    // fast.
    for (const PerftLine& p : perft_lines()) {
        for (const auto& [depth, count] : p.counts)
            if (count <= limit) { EXPECT_EQ(perft_of(p.fen, depth, true), count) << p.fen << " depth " << depth; }
        for (const auto& [depth, count] : p.nobp_counts)
            if (count <= limit) { EXPECT_EQ(perft_of(p.fen, depth, false), count) << p.fen << " nobp depth " << depth; }
    }
}

TEST(EnginePerft, SmallCountsOfThePerftPositions) { check_counts(20000); }

TEST(LongEnginePerft, CountsOfThePerftPositions) { check_counts(30000000); }

TEST(LongEnginePerft, DeepCountsOfTheUsualPositions)
{
    const std::vector<PerftLine> lines = perft_lines();
    // The lines are reached by index, so this test depends on the order of the perft file.
    EXPECT_EQ(perft_of(lines[0].fen, 6, true), 119060324u);
    EXPECT_EQ(perft_of(lines[1].fen, 5, true), 193690690u);
    EXPECT_EQ(perft_of(lines[3].fen, 5, true), 15833292u);
    EXPECT_EQ(perft_of(lines[4].fen, 4, true), 2103487u);
    EXPECT_EQ(perft_of(lines[2].fen, 6, true), 11030083u);
}

}  // namespace
