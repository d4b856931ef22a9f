// The whole engine on positions whose trees are long chains of checks, and after a game whose
// history nearly fills the key history: each search must end with a best move, say nothing of
// a mate that is not there, and leave the engine answering. Meant for the sanitizer build, where
// any overrun on the way ends the engine and the test with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/play/engine_session.h"

namespace {

constexpr int SEARCH_TIMEOUT_MS = 120000;

// Starts a one-process engine and searches `position_command` to `depth`; the lines up to the
// best move (empty when it never came).
std::vector<std::string> search(EngineSession& engine, const std::string& position_command, int depth) {
    engine.send("uci");
    engine.read_until("uciok", 10000);
    engine.send("setoption name Max CPUs value 1");
    engine.send("ucinewgame");
    engine.send(position_command);
    engine.send(std::string("go depth ").append(std::to_string(depth)));
    return engine.read_until("bestmove", SEARCH_TIMEOUT_MS);
}

std::string best_move(const std::vector<std::string>& lines) {
    return lines.empty() ? "" : info_field(lines.back(), "bestmove");
}

bool claims_mate(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (starts_with(line, "info") && line.find(" score mate ") != std::string::npos) return true;
    return false;
}

struct CheckingLine {
    const char* what;
    const char* fen;
    const char* only_move;  // the one move that does not lose at once, or nullptr
};

// Every one is a draw with best play (checked with a strong peer engine), reached through
// checks that never run out.
const CheckingLine CHECKING_LINES[] = {
    // The rook side mates on the first rank as soon as the checks stop: only Qe8+ holds.
    {"perpetual, white checks", "6k1/5pp1/8/8/8/8/rr2Q1PP/7K w - - 0 1", "e2e8"},
    {"perpetual, black checks", "7k/RR2q1pp/8/8/8/8/5PP1/6K1 b - - 0 1", "e7e1"},
    // Queen against queen with open kings: checks answered by checks.
    {"cross-checks, white to move", "3q4/1k6/8/8/8/8/6K1/4Q3 w - - 0 1", nullptr},
    {"cross-checks, black to move", "4q3/6k1/8/8/8/8/1K6/3Q4 b - - 0 1", nullptr},
};

TEST(DeepLines, ChecksThatNeverEndAreSearchedCleanlyWithoutAFalseMate) {
    for (const CheckingLine& line : CHECKING_LINES) {
        SCOPED_TRACE(line.what);
        EngineSession engine;
        const std::vector<std::string> lines = search(engine, std::string("position fen ") + line.fen, 5);
        ASSERT_FALSE(lines.empty()) << "no best move";
        if (line.only_move) {
            EXPECT_EQ(best_move(lines), line.only_move) << lines.back();
        }
        EXPECT_NE(best_move(lines), "0000");
        EXPECT_FALSE(claims_mate(lines)) << last_score_line(lines);
        EXPECT_TRUE(engine.sync());
        EXPECT_EQ(engine.quit(), 0);
    }
}

TEST(DeepLines, SearchAfterAGameThatNearlyFillsTheKeyHistory) {
    // 760 plies of knight moves out and back: the search's own keys then go on top of a history
    // that is three quarters full, with every game position a repetition candidate.
    std::string command = "position startpos moves";
    for (int i = 0; i < 190; i++) command += " g1f3 g8f6 f3g1 f6g8";
    EngineSession engine;
    const std::vector<std::string> lines = search(engine, command, 4);
    ASSERT_FALSE(lines.empty()) << "no best move";
    EXPECT_NE(best_move(lines), "0000");
    EXPECT_TRUE(engine.sync());
    EXPECT_EQ(engine.quit(), 0);
}

}  // namespace
