// Discovery and registration: name forms and their order, directory lists, extents, symmetric
// tables, files that are no table files, and the fatal messages for broken files.
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <functional>

#include "tablebase/tb_probe.h"
#include "tb_tables.h"

namespace {

// Returns the path registration stored for a table, side and extent, or an empty string when that
// slot is null, so tests compare paths as plain strings.
std::string registered(const char *table, int side, int extent = 0) {
  const char *name = tb_descriptors[table_id(table)].file_name[side][extent];
  return name ? name : "";
}

TEST(TbRegister, NameForms) {
  struct Case {
    const char *file;
    bool compressed;
  } cases[] = {
      {"kpk.nbw", false}, {"kpk.nbw.emd", true}, {"kpk_nbw.emd", true}, {"kpk_nbw_emd", true}, {"kpknbw.emd", true},
  };
  // Each name form gets its own fresh directory, so only that one file can be found. It must be
  // recorded under exactly that name, and the known KPK mate must still probe through it.
  for (const Case &c : cases) {
    TempDir dir;
    const std::string source = generated_tables(c.compressed ? "emd" : "plain") + (c.compressed ? "/kpk.nbw.emd" : "/kpk.nbw");
    write_file(dir / c.file, read_file(source));
    ASSERT_EQ(register_tables(dir.path), 3) << c.file;
    EXPECT_EQ(registered("kpk", 0), dir / c.file);
    EXPECT_EQ(probe_fen("8/8/8/1k6/8/8/K5P1/8 w - -"), 8104) << c.file;
  }
}

// "kqrkqr" has six pieces, so the suffix glued on without a separator is not a form for it, and
// the directory gives no table at all.
TEST(TbRegister, FormWithoutSeparatorOnlyUpToFivePieces) {
  TempDir dir;
  write_file(dir / "kqrkqrnbw.emd", Bytes(100, 0));  // never opened: would be a broken file
  EXPECT_EQ(register_tables(dir.path), 0);
}

// The first directory has both forms of side 0, and the second adds the only side-1 file. Each
// side is looked up on its own across the list, and within a directory the plain file comes before
// the compressed one.
TEST(TbRegister, WhichFileWins) {
  TempDir first, second;
  const std::string plain = generated_tables("plain"), emd = generated_tables("emd");
  write_file(first / "kqk.nbw", read_file(plain + "/kqk.nbw"));
  write_file(first / "kqk.nbw.emd", read_file(emd + "/kqk.nbw.emd"));
  write_file(second / "kqk.nbw", read_file(plain + "/kqk.nbw"));
  write_file(second / "kqk.nbb.emd", read_file(emd + "/kqk.nbb.emd"));
  ASSERT_EQ(register_tables(first.path + ";" + second.path), 3);
  EXPECT_EQ(registered("kqk", 0), first / "kqk.nbw") << "plain before compressed, first directory first";
  EXPECT_EQ(registered("kqk", 1), second / "kqk.nbb.emd");
  EXPECT_EQ(probe_fen("8/8/8/8/4k3/8/1Q6/K7 b - -"), -8140);
  // With the directories reversed and a comma between them, side 0 now comes from the second
  // directory. So the comma separates entries too, and list order decides.
  ASSERT_EQ(register_tables(second.path + "," + first.path), 3);
  EXPECT_EQ(registered("kqk", 0), second / "kqk.nbw");
}

// Each list has an empty entry: the whole string, a trailing, doubled or leading separator. That
// entry must mean the current directory, where the file is then recorded by its bare name.
TEST(TbRegister, EmptyEntriesAreTheCurrentDirectory) {
  TempDir dir, other;
  write_file(dir / "krk.nbw", read_file(generated_tables("plain") + "/krk.nbw"));
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  for (const std::string &list : {std::string(""), other.path + ";", other.path + ";;" + other.path, ";" + other.path}) {
    EXPECT_EQ(register_tables(list), 3) << "'" << list << "'";
    EXPECT_EQ(registered("krk", 0), "krk.nbw") << "'" << list << "'";
  }
  // Alone, the other directory finds nothing, so the hits above came from the empty entries.
  EXPECT_EQ(register_tables(other.path), 0);
  // The working directory is restored so that relative paths in later tests are not affected.
  ASSERT_EQ(chdir(cwd), 0);
}

// Non-existent entries, with both separators, fill about 500 characters ahead of the real
// directory. That directory is found only if parsing runs to the end of the list.
TEST(TbRegister, LongDirectoryListsAreWalkedWhole) {
  TempDir dir;
  write_file(dir / "krk.nbb", read_file(generated_tables("plain") + "/krk.nbb"));
  std::string list;
  while (list.size() + dir.path.size() < 500) {
    const size_t length = list.size();
    list.append("/nonexistent").append(std::to_string(length % 7)).append(length % 2 ? ";" : ",");
  }
  list += dir.path;
  // The list must still fit the nalimov_path buffer it is stored in.
  ASSERT_LT(list.size(), sizeof nalimov_path);
  EXPECT_EQ(register_tables(list), 3);
  EXPECT_EQ(registered("krk", 1), dir / "krk.nbb");
}

// Side 1 of krbknp is split into numbered extents. Extent 0 is taken from the first directory even
// though the second also has one, extent 1 exists only in the second, and extent 2 stays empty.
TEST(TbRegister, ExtentsComeFromSeveralDirectories) {
  TempDir first, second;
  write_file(first / "krbknp.0.nbb", Bytes(8, 0));
  write_file(second / "krbknp.0.nbb", Bytes(8, 0));
  write_file(second / "krbknp.1.nbb", Bytes(8, 0));
  ASSERT_EQ(register_tables(first.path + ";" + second.path), 6);
  EXPECT_EQ(registered("krbknp", 1, 0), first / "krbknp.0.nbb");
  EXPECT_EQ(registered("krbknp", 1, 1), second / "krbknp.1.nbb");
  EXPECT_EQ(registered("krbknp", 1, 2), "");
}

// Both files are written with different bytes at entry 7. Only the .nbw file registers, so side 1
// reads 9 from it, not 11 from the .nbb file.
TEST(TbRegister, SymmetricTableHasOneFile) {
  TempDir dir;
  const int id = table_id("knkn");
  ASSERT_TRUE(tb_descriptors[id].flags & TB_SYMMETRIC);
  write_sparse(dir / "knkn.nbw", tb_descriptors[id].length[0], {{7, 9}});
  write_sparse(dir / "knkn.nbb", tb_descriptors[id].length[1], {{7, 11}});
  ASSERT_EQ(register_tables(dir.path), 4);
  EXPECT_EQ(registered("knkn", 1), "");
  EXPECT_EQ(tb_descriptors[id].buckets[1], nullptr);
  EXPECT_EQ(tb_entry(id, 1, 7), 32640 + 9) << "side 1 reads the side-0 file";
}

// A directory, a FIFO and a symlink to /dev/zero carry table names. None is a regular table file,
// so nothing registers and the largest piece count stays 0.
TEST(TbRegister, FilesThatAreNoTables) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "kqk.nbw").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "krk.nbw").c_str(), 0644), 0);  // opening it must not wait for a writer
  ASSERT_EQ(symlink("/dev/zero", (dir / "kpk.nbw").c_str()), 0);
  EXPECT_EQ(register_tables(dir.path), 0);
  EXPECT_EQ(tb_max_pieces, 0);
}

// A registration that finds nothing resets tb_max_pieces but leaves the 126 cache slots set up by
// the call before it.
TEST(TbRegister, NoTablesLeaveTheCacheAsItIs) {
  TempDir empty;
  ASSERT_EQ(register_tables(generated_tables("plain"), 1), 3);
  EXPECT_EQ(register_tables(empty.path, 1), 0);
  EXPECT_EQ(tb_max_pieces, 0);
  EXPECT_EQ(tb_cache_slots, 126);
}

// ---- broken files: left out with their line, as an info string; the process goes on ----

CommandRun run_tbprobe(const std::string &path) {
  // tbprobe runs as its own process, optionally under the run prefix, with the path single-quoted.
  // Its output and exit status are captured, so the info lines for broken files can be compared
  // whole.
  const std::string prefix = ZELVO_RUN_PREFIX;
  return run_command((prefix.empty() ? "" : prefix + " ") + ZELVO_TOOLS_DIR "/tbprobe '" + path + "'");
}

// The scratch file, 20000 bytes of value 3, is compressed twice: once with 16384-byte blocks, and
// once normally to stand in for a table whose entry count is wrong.
TEST(TbRegister, BrokenFilesAreLeftOutWithTheirMessage) {
  const std::string plain = generated_tables("plain"), emd = generated_tables("emd");
  TempDir scratch;
  write_file(scratch / "big.nbw", Bytes(20000, 3));
  ASSERT_TRUE(run_tool("tbcompress -b 14 " + (scratch / "big.nbw") + " " + (scratch / "b14.emd")));
  ASSERT_TRUE(run_tool("tbcompress " + (scratch / "big.nbw") + " " + (scratch / "big.emd")));
  struct Case {
    const char *what;
    const char *file;
    std::function<Bytes()> contents;
    std::string line;  // after the path
  } cases[] = {
      {"plain file one byte short", "kpk.nbw",
       [&] {
         Bytes b = read_file(plain + "/kpk.nbw");
         b.pop_back();
         return b;
       },
       " corrupted 81664 81664 81663"},
      {"plain file one byte long", "kqk.nbb",
       [&] {
         Bytes b = read_file(plain + "/kqk.nbb");
         b.push_back(0);
         return b;
       },
       " corrupted 28644 28644 28645"},
      {"banner damaged", "kqk.nbw.emd",
       [&] {
         Bytes b = read_file(emd + "/kqk.nbw.emd");
         b[10] ^= 1;
         return b;
       },
       " - read error"},
      {"header checksum", "kqk.nbw.emd",
       [&] {
         Bytes b = read_file(emd + "/kqk.nbw.emd");
         b[81] ^= 1;
         return b;
       },
       " - file broken"},
      {"header cut short", "kqk.nbw.emd",
       [&] {
         Bytes b = read_file(emd + "/kqk.nbw.emd");
         b.resize(70);
         return b;
       },
       " - read error"},
      {"blocks of 16384 bytes", "kqk.nbw.emd", [&] { return read_file(scratch / "b14.emd"); }, ": Unsupported block size 16384"},
      {"compressed entries not the table's", "kqk.nbw.emd", [&] { return read_file(scratch / "big.emd"); },
       " corrupted 25629 25629 20000"},
  };
  // Each damaged file sits alone in its directory. Cases whose line starts with " -" get the
  // "Unable to read " prefix. In the "corrupted" lines, the last number is the size actually
  // found: one byte under, one byte over, or the scratch file's 20000. Every case must end with
  // "max 0" and exit status 0.
  for (const Case &c : cases) {
    TempDir dir;
    write_file(dir / c.file, c.contents());
    const CommandRun r = run_tbprobe(dir.path);
    const std::string path = dir / c.file;
    const std::string expected = std::string("info string ") +
                                 (c.line[0] == ' ' && c.line[1] == '-' ? "Unable to read " : "") + path + c.line +
                                 " - table file not used\nmax 0\n";
    EXPECT_EQ(r.out, expected) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

// A broken file is passed over like a missing one: the next name form, then the next directory.
TEST(TbRegister, BrokenFileGivesWayToTheNextFile) {
  // The short kqk.nbw falls through to the next name form in the same directory, kqk.nbw.emd. The
  // broken krk.nbw (kqk bytes, one short) falls through to the second directory. The probes then
  // return the known scores through the files that won.
  const std::string plain = generated_tables("plain"), emd = generated_tables("emd");
  TempDir first, second;
  Bytes short_kqk = read_file(plain + "/kqk.nbw");
  short_kqk.pop_back();
  write_file(first / "kqk.nbw", short_kqk);
  write_file(first / "kqk.nbw.emd", read_file(emd + "/kqk.nbw.emd"));
  write_file(first / "krk.nbw", short_kqk);
  write_file(second / "krk.nbw", read_file(plain + "/krk.nbw"));
  ASSERT_EQ(register_tables(first.path + ";" + second.path), 3);
  EXPECT_EQ(registered("kqk", 0), first / "kqk.nbw.emd");
  EXPECT_EQ(registered("krk", 0), second / "krk.nbw");
  EXPECT_EQ(probe_fen("8/8/8/5k2/8/8/1Q6/K7 w - -"), 8140);
  EXPECT_EQ(probe_fen("8/8/8/8/8/2k5/1R6/K7 w - -"), 8128);
}

}  // namespace
