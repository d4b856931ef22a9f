// The search benchmark compares builds by their node counts at equal depth: that only means
// something when a run repeats itself exactly. Two runs of the benchmark program must report the
// same node count, best move and score for every position.
//
// The node counts at depth 8 are also the search's signature: a change meant only to make the
// search faster must leave them exactly as they are, so they are kept here as a fixed table.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Runs the benchmark at `depth` and returns its table rows (header lines left out). With a
// folder the engine runs there with its HTML log on.
std::vector<BenchRow> run_bench(int depth, const std::string& xlog_directory = "") {
    const std::string prefix = ZELVO_RUN_PREFIX;
    const std::string engine = (prefix.empty() ? "" : prefix + " ") + ZELVO_ENGINE_PATH;
    std::string command = prefix + " " ZELVO_TOOLS_DIR "/search_bench --depth " + std::to_string(depth) +
                          " --hash 16 --engine '" + engine + "'";
    if (!xlog_directory.empty()) command += " --xlog '" + xlog_directory + "'";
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
// The last change: the main move that fails low has its line walked (and learned from) with
// the HTML log closed too (127328 in total before).
constexpr Signature SIGNATURE_DEPTH_8[] = {
    {"start", 2836},    {"tt-1", 16302},  {"tt-2", 28892},  {"middle-1", 31095}, {"middle-2", 11733},
    {"middle-3", 25214}, {"end-1", 7805}, {"end-2", 6689},  {"end-3", 11998},    {"total", 142564},
};

void expect_signature(const std::vector<BenchRow>& rows) {
    ASSERT_EQ(rows.size(), std::size(SIGNATURE_DEPTH_8)) << "the benchmark printed no full table";
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(SIGNATURE_DEPTH_8[i].name);
        EXPECT_EQ(rows[i].name, SIGNATURE_DEPTH_8[i].name);
        EXPECT_EQ(rows[i].nodes, SIGNATURE_DEPTH_8[i].nodes);
    }
}

TEST(SearchBench, NodeCountsAtDepth8MatchTheSignature) { expect_signature(run_bench(8)); }

// The HTML log only writes: with it on, the search is the same, node for node and move for move.
TEST(SearchBench, HtmlLogLeavesTheSignatureAlone) {
    char name[] = "/tmp/zelvo_bench_xlog_XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string directory = name;
    const std::vector<BenchRow> logged = run_bench(8, directory);
    expect_signature(logged);
    const std::vector<BenchRow> plain = run_bench(8);
    ASSERT_EQ(plain.size(), logged.size());
    for (size_t i = 0; i < plain.size(); i++) {
        SCOPED_TRACE(plain[i].name);
        EXPECT_EQ(logged[i].best, plain[i].best);
        EXPECT_EQ(logged[i].score, plain[i].score);
    }
    // The log was on: the engine wrote its page there.
    int pages = 0;
    if (DIR* d = opendir(name)) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            pages++;
            std::remove((directory + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(name);
    EXPECT_EQ(pages, 1);
}

}  // namespace
