// Cross-check of the generated three-piece tables against the Gaviota tablebases (Debian
// packages gaviotatb and libgaviotatb-dev): every position of kqk, krk, kpk, kbk and knk, with
// either side to move and either colour holding the piece, probed through the plain and the
// compressed files, must give the score Gaviota gives. The Gaviota side runs in its own program
// (tools/gaviota/gtbdump), so that its C symbols never meet the engine's.
#include "tb_tables.h"

namespace {

constexpr int kNotLegal = 32767, kNoAnswer = 32766;

void place(int wk, int white_code, int white_sq, int bk, int black_code, int black_sq) {
  for (auto &b : position.bitboards) b = 0;
  position.ep_square = 0;
  position.bitboards[12] = 1ull << wk;
  position.bitboards[13] = 1ull << bk;
  if (white_code) position.bitboards[white_code] = 1ull << white_sq;
  if (black_code) position.bitboards[black_code] = 1ull << black_sq;
}

TEST(TbGaviota, EveryThreePiecePositionScoresAsGaviota) {
  const std::string dump_tool = ZELVO_TOOLS_DIR "/gaviota/gtbdump";
  if (access(dump_tool.c_str(), X_OK) != 0) GTEST_SKIP() << "Gaviota tablebases not installed (gaviotatb, libgaviotatb-dev)";
  TempDir dir;
  ASSERT_TRUE(run_tool("gaviota/gtbdump " + (dir / "gaviota.bin")));
  const Bytes dump = read_file(dir / "gaviota.bin");
  ASSERT_EQ(dump.size(), size_t(5 * 2 * 262144 * 2));
  const int white_codes[5] = {10, 8, 2, 6, 4};  // queen, rook, pawn, bishop, knight
  for (const char *kind : {"plain", "emd"}) {
    ASSERT_EQ(register_tables(generated_tables(kind)), 3);
    long compared = 0, mismatches = 0;
    for (int t = 0; t < 5; t++) {
      for (int stm = 0; stm < 2; stm++) {
        for (int wk = 0; wk < 64; wk++) {
          for (int sq = 0; sq < 64; sq++) {
            for (int bk = 0; bk < 64; bk++) {
              const size_t at = 2 * (size_t((t * 2 + stm) * 64 + wk) * 4096 + size_t(sq) * 64 + size_t(bk));
              const int expected = int16_t(dump[at] | (dump[at + 1] << 8));
              if (expected == kNotLegal || expected == kNoAnswer) continue;
              // As dumped, and with colours exchanged, ranks mirrored and the other side to move.
              for (int mirror = 0; mirror < 2; mirror++) {
                if (mirror) {
                  place(bk ^ 56, 0, 0, wk ^ 56, white_codes[t] + 1, sq ^ 56);
                } else {
                  place(wk, white_codes[t], sq, bk, 0, 0);
                }
                int score = 0;
                const bool hit = tb_probe(&score, stm ^ mirror);
                compared++;
                if (!hit || score != expected) {
                  if (++mismatches <= 5) {
                    ADD_FAILURE() << kind << " table " << t << " stm " << stm << " K" << wk << " X" << sq << " k" << bk
                                  << " mirror " << mirror << ": " << (hit ? std::to_string(score) : "miss")
                                  << ", Gaviota " << expected;
                  }
                }
              }
            }
          }
        }
      }
    }
    printf("%s: %ld positions compared, mismatches: %ld\n", kind, compared, mismatches);
    EXPECT_EQ(mismatches, 0) << kind;
    EXPECT_GT(compared, 1500000) << kind;
  }
}

}  // namespace
