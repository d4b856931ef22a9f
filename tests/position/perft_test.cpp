// The move tree counts of the perft tool (reference generator with the engine's make and unmake,
// every node checked against a full recomputation) against published counts.
#include "position_test_util.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct PerftCase {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;  // depth, leaf count (bishop promotions included)
};

std::vector<PerftCase> read_perft_file() {
  std::vector<PerftCase> cases;
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/perft.epd");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    PerftCase c;
    std::istringstream parts(line);
    std::string field;
    std::getline(parts, c.fen, ';');
    while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
    while (std::getline(parts, field, ';')) {
      int depth;
      unsigned long long count;
      if (sscanf(field.c_str(), "D%d %llu", &depth, &count) == 2) c.counts.push_back({depth, count});
    }
    cases.push_back(c);
  }
  return cases;
}

// Every position of the file to the largest depth whose count stays small, checks on.
TEST(Perft, PublishedCountsAtSmallDepthWithNodeChecks) {
  const uint64_t budget = 20000;
  std::vector<PerftCase> cases = read_perft_file();
  ASSERT_GE(cases.size(), 26u);
  for (const PerftCase &c : cases) {
    int depth = 0;
    uint64_t want = 0;
    for (auto [d, n] : c.counts)
      if (n <= budget || d == 1) depth = d, want = n;
    EXPECT_EQ(run_perft(c.fen, depth), std::to_string(want)) << c.fen << " depth " << depth;
  }
}

// The colour-mirrored position has the same tree: the White and Black twins of make and unmake
// against each other.
TEST(Perft, MirroredPositionsGiveTheSameCounts) {
  for (const PerftCase &c : read_perft_file()) {
    int depth = 1;
    uint64_t want = 0;
    for (auto [d, n] : c.counts)
      if (n <= 5000 || d == 1) depth = d, want = n;
    const std::string mirrored = mirror_fen(c.fen);
    EXPECT_EQ(run_perft(mirrored, depth), std::to_string(want)) << mirrored << " depth " << depth;
  }
}

TEST(Perft, RefusesBadArguments) {
  EXPECT_EQ(run_perft("8/8/8/8/8/8/8/k w - -", 2).rfind("failed", 0), 0u);
  EXPECT_EQ(run_perft(START_FEN, 0).rfind("failed", 0), 0u);
}

// The counts of the published suite at the depths that take seconds, checks off.
TEST(LongPerft, StartPositionDepth6) {
  EXPECT_EQ(run_perft(START_FEN, 6, "--no-checks"), "119060324");
}
TEST(LongPerft, KiwipeteDepth5) {
  EXPECT_EQ(run_perft("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5, "--no-checks"),
            "193690690");
}
TEST(LongPerft, Position3Depth6) {
  EXPECT_EQ(run_perft("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 6, "--no-checks"), "11030083");
}
TEST(LongPerft, Position4AndItsMirrorDepth5) {
  const std::string fen = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -";
  EXPECT_EQ(run_perft(fen, 5, "--no-checks"), "15833292");
  EXPECT_EQ(run_perft(mirror_fen(fen), 5, "--no-checks"), "15833292");
}
TEST(LongPerft, Position5Depth5) {
  EXPECT_EQ(run_perft("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, "--no-checks"),
            "89941194");
}
// The per-node checks over a bigger tree.
TEST(LongPerft, KiwipeteDepth4WithNodeChecks) {
  EXPECT_EQ(run_perft("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4), "4085603");
}
// Every depth of the file, checks on, for the positions whose counts stay moderate.
TEST(LongPerft, WholeFileWithNodeChecks) {
  for (const PerftCase &c : read_perft_file()) {
    for (auto [d, n] : c.counts) {
      if (n > 3000000) continue;
      EXPECT_EQ(run_perft(c.fen, d), std::to_string(n)) << c.fen << " depth " << d;
    }
  }
}

}  // namespace
