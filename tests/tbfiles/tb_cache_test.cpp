// The block cache: its size, LRU replacement, chains, extents of split tables, 64-bit offsets,
// short and damaged blocks, and the forgotten extent.
#include <fcntl.h>
#include <sys/resource.h>

#include <functional>

#include "tablebase/tb_probe.h"
#include "tb_tables.h"

namespace {

TEST(TbCache, SlotsFollowTheSizeSetting) {
  const bool wide = sizeof(void *) == 8;
  struct Case {
    unsigned mb;
    int slots;
  } cases[] = {{1, 126}, {8, wide ? 1012 : 1015}, {0, 0}, {2048, 0}, {unsigned(-1), 0}};
  for (const Case &c : cases) {
    tb_set_cache_size(c.mb);
    EXPECT_EQ(tb_cache_slots, c.slots) << c.mb;
  }
}

// kppkp, both sides: sparse files whose block b starts with the byte 1 + b % 60 (side 0: + 60).
struct MarkedTable {
  TempDir dir;
  int id = table_id("kppkp");
  MarkedTable() {
    for (int side = 0; side < 2; side++) {
      std::vector<std::pair<uint64_t, uint8_t>> marks;
      for (uint64_t b = 0; b < 200; b++) marks.push_back({b * 8192, uint8_t(marker(side, b))});
      write_sparse(dir / (side ? "kppkp.nbb" : "kppkp.nbw"), tb_descriptors[id].length[side], marks);
    }
    EXPECT_EQ(register_tables(dir.path, 1), 5);
  }
  static int marker(int side, uint64_t block) { return int(1 + block % 60 + (side ? 0 : 60)); }
  void overwrite(int side, uint64_t block, uint8_t value) {
    FILE *f = fopen((dir / (side ? "kppkp.nbb" : "kppkp.nbw")).c_str(), "r+b");
    fseeko(f, off_t(block * 8192), SEEK_SET);
    fputc(value, f);
    fclose(f);
  }
  int read(int side, uint32_t block) { return tb_cache_read(id, side, block, 0); }
};

TEST(TbCache, LeastRecentlyUsedBlockIsReplaced) {
  MarkedTable t;
  ASSERT_EQ(tb_cache_slots, 126);
  // Blocks 0..126 in turn: reading block 126 evicts block 0.
  for (uint32_t b = 0; b <= 126; b++) ASSERT_EQ(t.read(1, b), MarkedTable::marker(1, b));
  t.overwrite(1, 0, 250);
  t.overwrite(1, 1, 251);
  EXPECT_EQ(t.read(1, 1), MarkedTable::marker(1, 1)) << "still cached";
  EXPECT_EQ(t.read(1, 0), int(int8_t(250))) << "read again from the file";

  // Blocks 0..125, block 0 again, then block 126: block 1 is evicted instead.
  t.overwrite(1, 0, uint8_t(MarkedTable::marker(1, 0)));
  t.overwrite(1, 1, uint8_t(MarkedTable::marker(1, 1)));
  tb_cache_reset();
  for (uint32_t b = 0; b <= 125; b++) ASSERT_EQ(t.read(1, b), MarkedTable::marker(1, b));
  ASSERT_EQ(t.read(1, 0), MarkedTable::marker(1, 0));
  ASSERT_EQ(t.read(1, 126), MarkedTable::marker(1, 126));
  t.overwrite(1, 0, 250);
  t.overwrite(1, 1, 251);
  EXPECT_EQ(t.read(1, 0), MarkedTable::marker(1, 0)) << "still cached";
  EXPECT_EQ(t.read(1, 1), int(int8_t(251))) << "read again from the file";
}

TEST(TbCache, ChainsTellBlocksAndSidesApart) {
  MarkedTable t;
  // 5, 37, 69 share a chain; block 5 of the other side lies in that side's own chains.
  for (int round = 0; round < 2; round++) {
    for (uint32_t b : {5u, 37u, 69u}) {
      EXPECT_EQ(t.read(1, b), MarkedTable::marker(1, b)) << b;
      EXPECT_EQ(t.read(0, b), MarkedTable::marker(0, b)) << b;
    }
  }
}

TEST(TbCache, SplitTableExtents) {
  // krbknp: 16-bit entries, extents of 2^30 entries. Extent 1 holds 0x1234 at the start of its
  // block 5; extent 2 is missing, so extent 3 is never looked for.
  TempDir dir;
  write_file(dir / "krbknp.0.nbw", Bytes(16, 0));
  write_sparse(dir / "krbknp.1.nbw", 6 * 8192, {{5 * 8192, 0x34}, {5 * 8192 + 1, 0x12}});
  write_file(dir / "krbknp.3.nbw", Bytes(16, 0));
  ASSERT_EQ(register_tables(dir.path), 6);
  const int id = table_id("krbknp");
  const TbDescriptor &d = tb_descriptors[id];
  EXPECT_NE(d.file_name[0][0], nullptr);
  EXPECT_NE(d.file_name[0][1], nullptr);
  EXPECT_EQ(d.file_name[0][2], nullptr);
  EXPECT_EQ(d.file_name[0][3], nullptr);
  const uint64_t extent_entries = uint64_t(1) << 30;
  EXPECT_EQ(tb_entry(id, 0, extent_entries + 5 * 4096), 0x1234);
  EXPECT_EQ(tb_entry(id, 0, 2 * extent_entries + 5 * 4096), TB_NO_VALUE);
}

TEST(TbCache, OffsetsBeyond2And4GiB) {
  // A plain side of one file larger than 4 GiB (not split, not checked at registration).
  int id = 0;
  for (int i = 146; i <= TB_LAST_ID && !id; i++) {
    const TbDescriptor &d = tb_descriptors[i];
    if (!(d.flags & (TB_SPLIT | TB_WIDE)) && d.length[0] > (uint64_t(1) << 32) + 65536) id = i;
  }
  ASSERT_NE(id, 0);
  TempDir dir;
  const uint64_t two_gib = uint64_t(1) << 31, four_gib = uint64_t(1) << 32;
  struct Case {
    uint64_t index;
    int stored;
  } cases[] = {{5, 1}, {two_gib + 8192, 2}, {four_gib + 8192 * 3 + 17, 3}, {four_gib + 5, 4}};
  std::vector<std::pair<uint64_t, uint8_t>> marks;
  for (const Case &c : cases) marks.push_back({c.index, uint8_t(c.stored)});
  write_sparse(dir / (std::string(tb_descriptors[id].name) + ".nbw"), four_gib + 65536, marks);
  ASSERT_EQ(register_tables(dir.path), 6);
  for (const Case &c : cases) EXPECT_EQ(tb_entry(id, 0, c.index), 32640 + c.stored) << c.index;
  EXPECT_EQ(tb_entry(id, 0, four_gib + 65536 + 10), TB_NO_VALUE) << "past the end of the file";
  EXPECT_EQ(tb_entry(id, 0, four_gib + 8192 * 3), 0);
}

TEST(TbCache, FailedBlockForgetsTheExtentUntilRegistration) {
  TempDir dir;
  const std::string source = generated_tables("plain") + "/kqk.nbw";
  write_file(dir / "kqk.nbw", read_file(source));
  ASSERT_EQ(register_tables(dir.path), 3);
  ASSERT_EQ(unlink((dir / "kqk.nbw").c_str()), 0);
  const char *fen = "8/8/8/5k2/8/8/1Q6/K7 w - -";
  EXPECT_EQ(probe_fen(fen), std::nullopt);
  EXPECT_EQ(tb_descriptors[table_id("kqk")].file_name[0][0], nullptr);
  write_file(dir / "kqk.nbw", read_file(source));
  EXPECT_EQ(probe_fen(fen), std::nullopt) << "forgotten until the next registration";
  tb_reinit();
  EXPECT_EQ(probe_fen(fen), 8140);
}

// Every probe of a damaged or shortened compressed file is the right score or a miss.
TEST(TbCache, DamagedCompressedFilesNeverGiveWrongScores) {
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    bool some_miss;
  } cases[] = {
      {"one byte short", [](Bytes &f) { f.pop_back(); }, false},
      {"bytes all over the blocks", [](Bytes &f) {
         for (size_t i = f.size() / 2; i < f.size(); i += 97) f[i] ^= 0x5a;
       }, true},
      {"the blocks cut off", [](Bytes &f) { f.resize(f.size() * 2 / 3); }, true},
  };
  struct Expect {
    const char *fen;
    int score;
  } expects[] = {{"8/8/8/5k2/8/8/1Q6/K7 w - -", 8140}, {"8/8/8/8/4k3/8/1Q6/K7 b - -", -8140},
                 {"8/8/8/1k6/8/8/K5P1/8 w - -", 8104}, {"8/8/8/k7/8/K7/6P1/8 b - -", -8104},
                 {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 8158}};
  for (const Case &c : cases) {
    TempDir dir;
    for (const char *name : {"kqk.nbw.emd", "kqk.nbb.emd", "kpk.nbw.emd", "kpk.nbb.emd"}) {
      Bytes file = read_file(generated_tables("emd") + "/" + name);
      c.damage(file);
      write_file(dir / name, file);
    }
    ASSERT_EQ(register_tables(dir.path), 3) << c.what;
    int misses = 0;
    for (const Expect &k : expects) {
      const auto score = probe_fen(k.fen);
      if (score) {
        EXPECT_EQ(score, k.score) << c.what << " " << k.fen;
      }
      misses += !score;
    }
    if (c.some_miss) {
      EXPECT_GT(misses, 0) << c.what;
    }
  }
}

// With file descriptors running out, a block whose file cannot be opened closes every table file
// and tries again, instead of losing the table.
TEST(TbCache, OutOfDescriptorsClosesTheTableFilesAndRetries) {
  ASSERT_EQ(register_tables(generated_tables("plain")), 3);
  int open_now = 0;
  for (int fd = 0; fd < 1024; fd++) open_now += fcntl(fd, F_GETFD) != -1;
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(open_now + 3);  // room for three table files at a time
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const char *fens[] = {"8/8/8/5k2/8/8/1Q6/K7 w - -", "8/8/8/8/4k3/8/1Q6/K7 b - -", "8/8/8/8/8/2k5/1R6/K7 w - -",
                        "8/8/8/1k6/8/8/K5P1/8 w - -", "8/8/8/k7/8/K7/6P1/8 b - -", "8/8/8/4k3/8/8/8/K2B4 w - -",
                        "8/8/8/4k3/8/8/8/K2N4 b - -", "8/8/8/4k3/8/8/8/K2B4 b - -"};
  const int expected[] = {8140, -8140, 8128, 8104, -8104, 0, 0, 0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(probe_fen(fens[i]), expected[i]) << fens[i];
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

}  // namespace
