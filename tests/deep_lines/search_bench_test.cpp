// The search benchmark compares builds by their node counts at equal depth: that only means
// something when a run repeats itself exactly. Two runs of the benchmark program must report the
// same node count, best move and score for every position.
//
// The node counts at depth 8 are also the search's signature: a change meant only to make the
// search faster must leave them exactly as they are, so they are kept here as a fixed table.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BenchRow {
    std::string name;
    unsigned long long nodes = 0;
    std::string best, score;  // empty on the total line
};

// Runs the benchmark at `depth` and returns its table rows (header lines left out).
std::vector<BenchRow> run_bench(int depth) {
    const std::string prefix = ZELVO_RUN_PREFIX;
    const std::string engine = (prefix.empty() ? "" : prefix + " ") + ZELVO_ENGINE_PATH;
    const std::string command = prefix + " " ZELVO_TOOLS_DIR "/search_bench --depth " + std::to_string(depth) +
                                " --hash 16 --engine '" + engine + "'";
    std::vector<BenchRow> rows;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::istringstream words(line);
        BenchRow row;
        double ms = 0, rate = 0;
        if (!(words >> row.name >> row.nodes >> ms >> rate)) continue;  // the header lines
        words >> row.best;
        std::getline(words, row.score);
        rows.push_back(row);
    }
    EXPECT_EQ(pclose(out), 0) << command;
    return rows;
}

TEST(SearchBench, NodeCountsRepeatFromRunToRun) {
    const std::vector<BenchRow> first = run_bench(4);
    const std::vector<BenchRow> second = run_bench(4);
    ASSERT_GE(first.size(), 4u) << "the benchmark printed no table";
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first.back().name, "total");
    for (size_t i = 0; i < first.size(); i++) {
        SCOPED_TRACE(first[i].name);
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_GT(first[i].nodes, 0u);
        EXPECT_EQ(first[i].nodes, second[i].nodes);
        EXPECT_EQ(first[i].best, second[i].best);
        EXPECT_EQ(first[i].score, second[i].score);
    }
}

// Node counts of the benchmark at depth 8 with a 16 MB hash, the same in engine64 and engine32.
// A change that moves them changes what the search does: update the table only together with
// the reason, in the same commit.
struct Signature {
    const char* name;
    unsigned long long nodes;
};
constexpr Signature SIGNATURE_DEPTH_8[] = {
    {"start", 2833},    {"tt-1", 16302},  {"tt-2", 27398},  {"middle-1", 17359}, {"middle-2", 11732},
    {"middle-3", 25214}, {"end-1", 7803}, {"end-2", 6689},  {"end-3", 11998},    {"total", 127328},
};

TEST(SearchBench, NodeCountsAtDepth8MatchTheSignature) {
    const std::vector<BenchRow> rows = run_bench(8);
    ASSERT_EQ(rows.size(), std::size(SIGNATURE_DEPTH_8)) << "the benchmark printed no full table";
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(SIGNATURE_DEPTH_8[i].name);
        EXPECT_EQ(rows[i].name, SIGNATURE_DEPTH_8[i].name);
        EXPECT_EQ(rows[i].nodes, SIGNATURE_DEPTH_8[i].nodes);
    }
}

}  // namespace
