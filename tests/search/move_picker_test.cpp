#include "search/move_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "position/move.h"
#include "position/position.h"
#include "search/move_tables.h"
#include "search/node_hook.h"
#include "tools/engine_walk.h"
#include "tools/reference_moves.h"

namespace {

constexpr uint64_t MARKS = PICK_MARK | PICK_MARK_HASH | PICK_MARK_SLOT_1 | PICK_MARK_SLOT_2;

// What tells two moves apart: from, to and the promotion piece.
uint64_t identity(Move m) {
    return (m & SAME_MOVE_MASK) | ((m & MOVE_PROMOTION) ? (m & MOVE_PROMOTION_ONE_HOT_MASK) : 0);
}

std::string text_of(Move m) {
    char buf[8];
    write_move_text(m & ~MARKS, buf);
    return buf;
}

PlyRecord* setup(const char* fen) {
    reset_search_tables();
    std::memset(ply_stack, 0, sizeof ply_stack);
    node_countdown = INT64_MAX / 2;
    EXPECT_TRUE(parse_fen(fen)) << fen;
    PlyRecord* ply = &ply_stack[1];
    ply->side = side_to_move;
    ply->sign = side_to_move == WHITE ? 1 : -1;
    side_to_move == WHITE ? fill_attack_maps_w(ply) : fill_attack_maps_b(ply);
    return ply;
}

// The word of a legal move given by its text (board bits as the parsers build them).
Move legal_word(const char* text) {
    Move m = parse_move(text, true);
    EXPECT_NE(m, 0u) << text;
    return m;
}

template <int Us>
Move next(MovePicker* p, PlyRecord* ply) {
    return Us == WHITE ? next_move_w(p, ply) : next_move_b(p, ply);
}

struct PickerSetup {
    int entry = PICK_HASH;
    Move hash = 0, slot_1 = 0, slot_2 = 0;
};

// Every move one picker hands out, in order.
template <int Us>
std::vector<Move> run_picker(PlyRecord* ply, const PickerSetup& s) {
    MovePicker p;
    start_picker(&p, s.entry, s.hash, 0);
    p.slot_move_1 = s.slot_1;
    p.slot_move_2 = s.slot_2;
    std::vector<Move> out;
    for (int guard = 0; guard < 400; ++guard) {
        Move m = next<Us>(&p, ply);
        if (!m) break;
        out.push_back(m);
    }
    return out;
}

std::vector<Move> run_picker_here(PlyRecord* ply, const PickerSetup& s) {
    return side_to_move == WHITE ? run_picker<WHITE>(ply, s) : run_picker<BLACK>(ply, s);
}

int index_of(const std::vector<Move>& moves, const char* text) {
    for (size_t i = 0; i < moves.size(); ++i)
        if (text_of(moves[i]) == text) return static_cast<int>(i);
    return -1;
}

int count_of(const std::vector<Move>& moves, const char* text) {
    return static_cast<int>(std::count_if(moves.begin(), moves.end(), [&](Move m) { return text_of(m) == text; }));
}

// White: Qxd5 loses the queen to the c6 pawn; Qxh5 and Rxh5 win a knight; the rest is quiet.
constexpr const char* ORDER_FEN = "4k3/8/2p5/3p3n/8/8/8/3QK2R w - - 0 1";

TEST(MovePicker, HashFirstThenFirstPhaseKillersCountermovesQuietsAndDeferredLast) {
    PlyRecord* ply = setup(ORDER_FEN);
    const Move previous = legal_word("a1a2");  // any move word: only its low bits index the table
    ply_stack[0].move = previous;
    ply->killers[0] = legal_word("h1h4") & 0x1ffffffffffffull;
    ply->killers[1] = legal_word("d1a4") & 0x1ffffffffffffull;
    countermoves_w[previous & 0x1ff][0] = static_cast<uint16_t>(legal_word("e1d2") & 0xfdff);
    PickerSetup s;
    s.hash = legal_word("h1h2");
    std::vector<Move> moves = run_picker_here(ply, s);

    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0], s.hash | PICK_MARK | PICK_MARK_HASH);
    EXPECT_EQ(count_of(moves, "h1h2"), 1);
    // The winning captures lead; then the quiet moves, killers and countermoves first.
    EXPECT_EQ(std::min(index_of(moves, "d1h5"), index_of(moves, "h1h5")), 1);
    EXPECT_EQ(std::max(index_of(moves, "d1h5"), index_of(moves, "h1h5")), 2);
    const int first_quiet = 3;
    const int killer_0 = index_of(moves, "h1h4"), killer_1 = index_of(moves, "d1a4");
    const int counter = index_of(moves, "e1d2"), losing = index_of(moves, "d1d5");
    EXPECT_EQ(killer_0, first_quiet) << "the first killer leads the quiet moves";
    EXPECT_EQ(killer_1, killer_0 + 1);
    EXPECT_EQ(counter, killer_1 + 1);
    EXPECT_EQ(losing, static_cast<int>(moves.size()) - 1) << "the losing capture comes after every quiet move";
    std::set<uint64_t> seen;
    for (Move m : moves) EXPECT_TRUE(seen.insert(identity(m)).second) << "twice: " << text_of(m);
}

TEST(MovePicker, NoHashMoveGoesStraightToTheFirstPhase) {
    PlyRecord* ply = setup(ORDER_FEN);
    std::vector<Move> moves = run_picker_here(ply, PickerSetup{});
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(text_of(moves[0]) == "d1h5" || text_of(moves[0]) == "h1h5") << text_of(moves[0]);
    EXPECT_EQ(moves[0] & PICK_MARK, 0u);
}

TEST(MovePicker, EmptyFirstPhaseHandsOutTheFirstQuietMove) {
    // Black to move: no capture, no check, no castling.
    PlyRecord* ply = setup("7k/8/8/8/8/8/6PP/7K b - - 0 1");
    std::vector<Move> moves = run_picker_here(ply, PickerSetup{});
    EXPECT_EQ(moves.size(), 3u);  // Kg7, Kg8, Kh7
}

TEST(MovePicker, SlotSequenceMarksEachSpecialMoveAndNeverRepeatsIt) {
    PlyRecord* ply = setup("4k3/1P6/8/3p4/8/2N5/8/4K3 w - - 0 1");
    PickerSetup s;
    s.entry = PICK_HASH_SLOTS;
    s.hash = legal_word("e1e2");
    s.slot_1 = legal_word("c3d5");  // also a first-phase capture
    s.slot_2 = legal_word("c3b5") | PICK_MARK_HASH;  // stale marks are replaced
    std::vector<Move> moves = run_picker_here(ply, s);
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves[0], (s.hash & ~MARKS) | PICK_MARK | PICK_MARK_HASH);
    EXPECT_EQ(moves[1], (s.slot_1 & ~MARKS) | PICK_MARK | PICK_MARK_SLOT_1);
    EXPECT_EQ(moves[2], (s.slot_2 & ~MARKS) | PICK_MARK | PICK_MARK_SLOT_2);
    for (const char* text : {"e1e2", "c3d5", "c3b5"}) EXPECT_EQ(count_of(moves, text), 1) << text;
    // Every promotion comes once: queen from the first phase, knight and rook at the end.
    for (const char* text : {"b7b8q", "b7b8n", "b7b8r"}) EXPECT_EQ(count_of(moves, text), 1) << text;
    EXPECT_GT(index_of(moves, "b7b8r"), index_of(moves, "e1d1"));
}

TEST(MovePicker, PromotionSlotDoesNotSuppressTheGeneratedPromotion) {
    PlyRecord* ply = setup("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    PickerSetup s;
    s.entry = PICK_HASH_SLOTS;
    s.slot_1 = legal_word("b7b8n");
    std::vector<Move> moves = run_picker_here(ply, s);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(text_of(moves[0]), "b7b8n");
    EXPECT_EQ(count_of(moves, "b7b8q"), 1);
}

TEST(MovePicker, SortedStageDescendsThenKeepsAnsweringZero) {
    PlyRecord* ply = setup(ORDER_FEN);
    MovePicker p;
    start_picker(&p, PICK_SORTED, 0, 0);
    const Move words[] = {0x500000000000ull | 3, 0x900000000000ull | 5, 0x100000000000ull | 7, 0x700000000000ull | 9};
    for (int i = 0; i < 4; ++i) p.moves[i] = words[i];
    p.moves[4] = 0;
    Move last = ~0ull;
    for (int i = 0; i < 4; ++i) {
        Move m = next_move_w(&p, ply);
        EXPECT_LT(m, last);
        last = m;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_move_w(&p, ply), 0u);
}

// Lists drawn from a few key values, so equal words are common: the sorted stage must hand
// every word out once, largest first, whatever the ties and the list length.
TEST(MovePicker, SortedStageHandsOutListsWithManyTiesInDescendingOrder) {
    PlyRecord* ply = setup(ORDER_FEN);
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (int length : {1, 2, 3, 5, 8, 17, 40, 90}) {
        for (int round = 0; round < 20; ++round) {
            MovePicker p;
            start_picker(&p, PICK_SORTED, 0, 0);
            std::vector<Move> words;
            for (int i = 0; i < length; ++i) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                words.push_back(((seed >> 60) << 44) | ((seed >> 58) & 3) | 1);
                p.moves[i] = words.back();
            }
            p.moves[length] = 0;
            std::sort(words.begin(), words.end(), std::greater<Move>());
            std::vector<Move> handed;
            while (Move m = next_move_w(&p, ply)) handed.push_back(m);
            EXPECT_EQ(handed, words) << "length " << length << " round " << round;
        }
    }
}

TEST(MovePicker, TacticalStageNeverReturnsTheHashMove) {
    PlyRecord* ply = setup(ORDER_FEN);
    MovePicker p;
    const Move hash = legal_word("d1d5");
    start_picker(&p, PICK_TACTICAL, hash, 0);
    p.moves[0] = (hash & ~MARKS) | 0x4000000000000ull;
    p.moves[1] = legal_word("h1h5") | 0x2000000000000ull;
    p.moves[2] = 0;
    EXPECT_EQ(text_of(next_move_w(&p, ply)), "h1h5");
    EXPECT_EQ(next_move_w(&p, ply), 0u);
}

TEST(MovePicker, DeferredListNeverOverflows) {
    PlyRecord* ply = setup(ORDER_FEN);
    const std::vector<Move> generated = run_picker_here(ply, PickerSetup{});  // also leaves the recapture mask
    const Move losing = generated.at(index_of(generated, "d1d5"));  // the queen is lost to the c6 pawn
    MovePicker p;
    start_picker(&p, PICK_FIRST, 0, 0);
    const int n = 100;
    // Distinct first-phase keys (bit 49 and a count below it) and no key that skips the exchange test.
    const Move base = losing & 0xffffffffull & ~MOVE_SAFE;
    for (int i = 0; i < n; ++i) p.moves[i] = base | 1ull << 49 | uint64_t(i + 1) << 32;
    p.moves[n] = 0;
    int handed_out = 0, calls = 0;  // the quiet moves the earlier run left in the record come too
    while (Move m = next_move_w(&p, ply)) {
        ASSERT_LE(++calls, n + 100);
        handed_out += same_move(m, losing);
    }
    EXPECT_EQ(handed_out, n);
    EXPECT_EQ(p.deferred_count, 63u);  // as many as fit were deferred; the rest came at once
}

// ---- the union of the picker's moves on every node of a small tree -----------------------------

struct WalkStats {
    uint64_t nodes = 0, failures = 0;
};

template <int Us>
void check_union(PlyRecord* ply, WalkStats& stats, int depth) {
    ++stats.nodes;
    reference::MoveList ref;
    reference::legal_moves<Us>(ref, [](Move) {});
    std::multiset<uint64_t> want;
    std::vector<Move> legal, plain;  // plain: no promotions, the moves that can be killers or captures in slots
    for (int i = 0; i < ref.count; ++i) {
        const Move m = ref.moves[i];
        if (m & MOVE_PROMOTE_BISHOP) continue;
        want.insert(identity(m));
        legal.push_back(m);
        if (!(m & MOVE_PROMOTION)) plain.push_back(m);
    }

    if (!walk_king_attacked(Us) && !legal.empty()) {
        // Hash and slot moves taken from the legal moves, varied from node to node.
        PickerSetup s;
        s.entry = PICK_HASH_SLOTS;
        const size_t n = legal.size();
        s.hash = Us == WHITE ? decode_hash_move_w(static_cast<unsigned>(legal[stats.nodes % n] & 0xfc3f))
                             : decode_hash_move_b(static_cast<unsigned>(legal[stats.nodes % n] & 0xfc3f));
        // The searches' slot moves are alternatives to the hash move, never the hash move itself.
        auto other_than_hash = [&](Move m) { return same_move(m, s.hash) ? 0 : m; };
        if (!plain.empty()) {
            s.slot_1 = other_than_hash(plain[(stats.nodes * 7 + 1) % plain.size()]);
            s.slot_2 = other_than_hash(plain[(stats.nodes * 13 + 2) % plain.size()]);
            if (same_move(s.slot_2, s.slot_1)) s.slot_2 = 0;
        }
        Us == WHITE ? fill_attack_maps_w(ply) : fill_attack_maps_b(ply);
        std::multiset<uint64_t> got;
        for (Move m : run_picker<Us>(ply, s)) got.insert(identity(m & ~MARKS));
        if (got != want && stats.failures++ < 5) {
            char fen[100];
            board_to_fen(fen);
            std::string dup;
            for (auto it = got.begin(); it != got.end(); ++it)
                if (got.count(*it) != want.count(*it))
                    dup.append(" ").append(text_of(*it)).append("x").append(std::to_string(got.count(*it)));
            ADD_FAILURE() << fen << ": picker handed out " << got.size() << " moves, legal " << want.size() << dup
                          << " hash " << text_of(s.hash) << " slots " << text_of(s.slot_1) << " " << text_of(s.slot_2);
        }
    }
    if (depth == 0) return;
    for (Move m : legal) {
        UndoRecord undo;
        walk_make<Us>(m, &undo);
        ply->move = m;
        (ply + 1)->side = Us ^ 1;
        check_union<Us ^ 1>(ply + 1, stats, depth - 1);
        walk_unmake<Us>(m, &undo);
    }
}

std::vector<std::string> perft_fens(int count) {
    std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/perft.epd");
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line) && static_cast<int>(fens.size()) < count;)
        if (!line.empty() && line[0] != '#') fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

// The quiet stage sorts its run only when it goes past the first word: with history keys
// that tie often, killers, countermoves and slot moves, the words it hands out still descend.
TEST(MovePicker, QuietStageHandsOutItsWordsInDescendingOrder) {
    const std::vector<std::string> fens = perft_fens(26);
    uint64_t seed = 0x2545f4914f6cdd1dull;
    auto next_random = [&seed]() { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    int quiet_runs = 0;
    for (const std::string& fen : fens) {
        PlyRecord* ply = setup(fen.c_str());
        if (walk_king_attacked(side_to_move)) continue;
        for (auto* table : {&history_w, &history_b})
            for (auto& half : *table)
                for (uint16_t& counter : half) counter = uint16_t((next_random() >> 60) * 1000);
        reference::MoveList ref;
        side_to_move == WHITE ? reference::legal_moves<WHITE>(ref, [](Move) {}) : reference::legal_moves<BLACK>(ref, [](Move) {});
        if (ref.count < 4) continue;
        auto some_move = [&]() { return ref.moves[next_random() % ref.count]; };
        for (int round = 0; round < 4; ++round) {
            ply->killers[0] = some_move() & 0x1ffffffffffffull;
            ply->killers[1] = some_move() & 0x1ffffffffffffull;
            PickerSetup s;
            s.entry = round % 2 ? PICK_HASH_SLOTS : PICK_HASH;
            if (round % 2 && !(some_move() & MOVE_PROMOTION)) s.slot_1 = some_move() & ~MOVE_PROMOTION;
            MovePicker p;
            start_picker(&p, s.entry, 0, round / 2);
            p.slot_move_1 = s.slot_1;
            side_to_move == WHITE ? fill_attack_maps_w(ply) : fill_attack_maps_b(ply);
            Move last = ~0ull;
            int handed = 0;
            while (Move m = side_to_move == WHITE ? next_move_w(&p, ply) : next_move_b(&p, ply)) {
                ASSERT_LT(++handed, 300);
                if (p.stage != PICK_QUIETS && p.stage != PICK_QUIETS_SLOTS) continue;
                EXPECT_LT(m, last) << fen << ": " << text_of(m) << " after " << text_of(last);
                last = m;
            }
            quiet_runs += last != ~0ull;
        }
    }
    EXPECT_GT(quiet_runs, 40);
}

TEST(MovePicker, HandsOutExactlyTheLegalMovesOnEveryNodeOfADepthThreeWalk) {
    const std::vector<std::string> fens = perft_fens(26);
    ASSERT_EQ(fens.size(), 26u);
    for (size_t i = 0; i < fens.size(); i += 3) {  // a spread of the positions keeps the run short
        PlyRecord* ply = setup(fens[i].c_str());
        WalkStats stats;
        if (side_to_move == WHITE)
            check_union<WHITE>(ply, stats, 2);
        else
            check_union<BLACK>(ply, stats, 2);
        EXPECT_EQ(stats.failures, 0u) << fens[i];
        EXPECT_GT(stats.nodes, 1u);
    }
}

}  // namespace
