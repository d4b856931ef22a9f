// The probe against the generated three-piece tables, plain and compressed: known scores,
// orientation, and every way a probe misses.
#include <cctype>

#include "tablebase/tb_probe.h"
#include "tb_tables.h"

namespace {

struct Known {
  const char *fen;
  std::optional<int> score;
};
const Known kKnown[] = {
    {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 8158},    // mate in 1
    {"8/7q/8/8/8/1k6/8/K7 b - - 0 1", 8158},    // the same, colours exchanged
    {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -8160},  // checkmated
    {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},       // stalemate
    {"8/8/8/5k2/8/8/1Q6/K7 w - -", 8140},       // KQK mate in 10
    {"8/8/8/8/4k3/8/1Q6/K7 b - -", -8140},      // KQK lost in 10
    {"8/8/8/8/8/2k5/1R6/K7 w - -", 8128},       // KRK mate in 16
    {"8/8/8/1k6/8/8/K5P1/8 w - -", 8104},       // KPK mate in 28
    {"8/8/8/k7/8/K7/6P1/8 b - -", -8104},       // KPK lost in 28
    {"8/8/8/4k3/8/8/8/K2B4 w - -", 0},          // a lone bishop draws
    {"k7/8/8/8/8/8/8/K7 w - -", std::nullopt},  // bare kings: no table
};

TEST(TbProbe, KnownScoresFromPlainAndCompressedFiles) {
  for (const char *kind : {"plain", "emd"}) {
    ASSERT_EQ(register_tables(generated_tables(kind)), 3) << kind;
    for (const Known &k : kKnown) EXPECT_EQ(probe_fen(k.fen), k.score) << kind << " " << k.fen;
  }
}

// The position with colours exchanged, ranks mirrored and the other side to move.
std::string mirrored(const std::string &fen) {
  std::string board = fen.substr(0, fen.find(' '));
  std::vector<std::string> ranks;
  for (size_t start = 0;;) {
    const size_t slash = board.find('/', start);
    ranks.push_back(board.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char c : ranks[i]) out += isalpha((unsigned char)c) ? char(isupper((unsigned char)c) ? tolower(c) : toupper(c)) : c;
    if (i) out += '/';
  }
  return out + (fen[fen.find(' ') + 1] == 'w' ? " b - -" : " w - -");
}

TEST(TbProbe, ColourMirrorGivesTheSameScore) {
  ASSERT_EQ(register_tables(generated_tables("plain")), 3);
  const char *pieces[] = {"Q", "R", "P", "B", "N"};
  int compared = 0;
  for (const char *piece : pieces) {
    for (int wk = 0; wk < 64; wk += 3) {
      for (int sq = 8; sq < 56; sq += 5) {
        const int bk = (wk * 7 + sq * 13) % 64;
        if (wk == sq || wk == bk || sq == bk) continue;
        std::string board(64, '1');
        board[size_t(wk)] = 'K';
        board[size_t(sq)] = piece[0];
        board[size_t(bk)] = 'k';
        std::string fen;
        for (int rank = 7; rank >= 0; rank--) fen += board.substr(size_t(rank * 8), 8) + (rank ? "/" : "");
        for (const char *side : {" w - -", " b - -"}) {
          const auto a = probe_fen((fen + side).c_str());
          const auto b = probe_fen(mirrored(fen + side).c_str());
          EXPECT_EQ(a, b) << fen + side;
          compared += a.has_value();
        }
      }
    }
  }
  EXPECT_GT(compared, 500);
}

TEST(TbProbe, Misses) {
  ASSERT_EQ(register_tables(generated_tables("plain")), 3);
  struct Case {
    const char *what;
    const char *fen;
  } cases[] = {
      {"five queens (more than any table holds)", "QQQQQ3/8/8/8/8/8/8/K6k w - -"},
      {"four queens of one side", "QQQQ4/8/8/8/8/8/8/K6k w - -"},
      {"four pieces, no such table registered", "QR6/8/8/8/8/8/8/K5rk w - -"},
      {"kings touching (no legal position)", "8/8/8/8/8/8/Q7/Kk6 w - -"},
      {"no black king", "8/8/8/8/8/8/Q7/K7 w - -"},
  };
  const uint64_t hits = tb_hits;
  for (const Case &c : cases) EXPECT_EQ(probe_fen(c.fen), std::nullopt) << c.what;
  EXPECT_EQ(tb_hits, hits);
  EXPECT_TRUE(probe_fen("8/8/8/5k2/8/8/1Q6/K7 w - -"));
  EXPECT_EQ(tb_hits, hits + 1);
}

TEST(TbProbe, MissingSideAndNoCacheMiss) {
  TempDir dir;
  const Bytes kqk_w = read_file(generated_tables("plain") + "/kqk.nbw");
  write_file(dir / "kqk.nbw", kqk_w);
  ASSERT_EQ(register_tables(dir.path), 3);
  EXPECT_EQ(probe_fen("8/8/8/5k2/8/8/1Q6/K7 w - -"), 8140);
  EXPECT_EQ(probe_fen("8/8/8/8/4k3/8/1Q6/K7 b - -"), std::nullopt) << "no .nbb file";
  EXPECT_EQ(probe_fen("8/8/8/8/4K3/8/1q6/k7 w - -"), std::nullopt) << "Black has the queen, White to move: side 1 of the table";
  EXPECT_EQ(probe_fen("k7/1q6/8/8/5K2/8/8/8 b - -"), 8140) << "side 0 with colours exchanged";

  tb_set_cache_size(0);
  EXPECT_EQ(tb_cache_slots, 0);
  EXPECT_EQ(probe_fen("8/8/8/5k2/8/8/1Q6/K7 w - -"), std::nullopt);
  tb_set_cache_size(1);
  EXPECT_EQ(probe_fen("8/8/8/5k2/8/8/1Q6/K7 w - -"), 8140);
}

TEST(TbProbe, StoredValuesOnTheScoreScale) {
  // Side 0 of kqk with the stored byte b at index b (0..255): every byte through the probe's scale.
  TempDir dir;
  const int id = table_id("kqk");
  Bytes bytes(tb_descriptors[id].length[0], 0);
  for (int b = 0; b < 256; b++) bytes[size_t(b)] = uint8_t(b);
  write_file(dir / "kqk.nbw", bytes);
  ASSERT_EQ(register_tables(dir.path), 3);
  struct Case {
    int stored;  // as a signed byte
    int value;
  } cases[] = {{0, 0},           {1, 32641},         {126, 32766},      {127, TB_NO_VALUE},
               {-1, -32641},     {-126, -32766},     {-127, -32640},    {-128, 32640}};
  for (const Case &c : cases) EXPECT_EQ(tb_entry(id, 0, uint64_t(uint8_t(c.stored))), c.value) << c.stored;
}

TEST(TbProbe, WideEntriesAndFixedEntries) {
  TempDir dir;
  // krnknn: 16-bit entries, low byte first (not size-checked: a short file registers).
  Bytes wide;
  for (int v : {0, 1, -1, 32766, -32766, 32767, 0x0180, -32768}) {
    wide.push_back(uint8_t(v & 0xff));
    wide.push_back(uint8_t((v >> 8) & 0xff));
  }
  wide.push_back(0x05);  // half an entry: no entry
  write_file(dir / "krnknn.nbw", wide);
  // kppkp side 1: zeros everywhere, so a fixed entry that read the file would give 0.
  const int kppkp = table_id("kppkp");
  write_sparse(dir / "kppkp.nbb", tb_descriptors[kppkp].length[1], {});
  ASSERT_EQ(register_tables(dir.path), 6);
  const int krnknn = table_id("krnknn");
  const int expected[] = {0, 1, -1, 32766, -32766, TB_NO_VALUE, 0x0180, -32768, TB_NO_VALUE, TB_NO_VALUE};
  for (int i = 0; i < 10; i++) EXPECT_EQ(tb_entry(krnknn, 0, uint64_t(i)), expected[i]) << i;
  for (uint64_t index : {56802428ull, 56811076ull, 56849992ull, 56858640ull, 59592489ull, 67775659ull, 71071628ull}) {
    EXPECT_EQ(tb_entry(kppkp, 1, index), -32639) << index;
  }
  EXPECT_EQ(tb_entry(kppkp, 1, 56802429), 0);
  EXPECT_EQ(tb_entry(kppkp, 0, 56802428), TB_NO_VALUE) << "side 0 is not registered";
}

// Orientation through whole files of one stored byte each, so that only the file read matters:
// "kpkp" is entered with the colours exchanged (every probe reads the other side's file), and a
// symmetric table's side 1 is served by its side-0 file.
TEST(TbProbe, WhichFileAProbeReads) {
  TempDir dir;
  const int kpkp = table_id("kpkp"), knkn = table_id("knkn");
  write_file(dir / "kpkp.nbw", Bytes(tb_descriptors[kpkp].length[0], 10));  // 7926
  write_file(dir / "kpkp.nbb", Bytes(tb_descriptors[kpkp].length[1], 20));  // 7946
  write_file(dir / "knkn.nbw", Bytes(tb_descriptors[knkn].length[0], 30));  // 7966
  ASSERT_EQ(register_tables(dir.path), 4);
  struct Case {
    const char *fen;
    int score;
  } cases[] = {
      {"8/3p4/8/8/8/8/4P3/K6k w - -", 7946},     // White to move: side 1 of the exchanged table
      {"8/3p4/8/8/8/8/4P3/K6k b - -", 7926},
      {"8/8/8/3pP3/8/8/8/K6k w - d6", 7946},     // with an en-passant capture
      {"8/8/8/8/3n4/8/4N3/K6k w - -", 7966},
      {"8/8/8/8/3n4/8/4N3/K6k b - -", 7966},     // side 1 of a symmetric table: the .nbw file
  };
  for (const Case &c : cases) EXPECT_EQ(probe_fen(c.fen), c.score) << c.fen;
}

// Six-man tables are probed like the smaller ones: registering one makes six the largest piece
// count, and the probe reads the entry of the position's index (synthetic sparse files, one
// entry set). "kpppkp" with Black to move after c2-c4 has the pawn that moved in White's last
// pawn slot, and its en-passant numbering reads another entry than the same men without it.
TEST(TbProbe, SixMenTables) {
  TempDir dir;
  const int knnnkn = table_id("knnnkn"), kpppkp = table_id("kpppkp");
  ASSERT_FALSE(tb_descriptors[knnnkn].flags & (TB_WIDE | TB_SPLIT));
  ASSERT_EQ(tb_descriptors[kpppkp].flags, TB_WIDE);
  write_sparse(dir / "knnnkn.nbw", tb_descriptors[knnnkn].length[0], {{0, 5}});  // 32645: 7916
  const uint64_t ep_entry = 2 * 1348087188ull;                                     // 32651: 7928
  write_sparse(dir / "kpppkp.nbb", 2 * tb_descriptors[kpppkp].length[1], {{ep_entry, 0x8b}, {ep_entry + 1, 0x7f}});
  ASSERT_EQ(register_tables(dir.path), 6);
  EXPECT_EQ(tb_max_pieces, 6);
  struct Case {
    const char *fen;
    std::optional<int> score;
  } cases[] = {
      {"8/8/8/8/8/8/8/KNkNNn2 w - -", 7916},
      {"knKnnN2/8/8/8/8/8/8/8 b - -", 7916},      // colours exchanged
      {"8/8/8/8/8/8/8/KNkNNn2 b - -", std::nullopt},  // side 1 has no file
      {"3k3K/8/8/8/1pP5/8/PP6/8 b - c3", 7928},
      {"8/pp6/8/1Pp5/8/8/8/3K3k w - c6", 7928},   // colours exchanged
      {"3k3K/8/8/8/1pP5/8/PP6/8 b - -", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(probe_fen(c.fen), c.score) << c.fen;
}

}  // namespace
