// The table tools as a user meets them first: the directory they write into, and what they say
// when they cannot write there.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "tb_test_util.h"

namespace {

// A directory that does not exist yet is made with the directories above it; one that cannot be
// made is refused with the system's reason before any table is computed or compressed.
TEST(TableTools, OutputDirectoryIsMadeOrRefusedFirst) {
  TempDir scratch;
  write_file(scratch / "file", Bytes(1, 0));
  ASSERT_EQ(mkdir((scratch / "plain").c_str(), 0755), 0);
  write_file(scratch / "plain/kqk.nbw", Bytes(4096, 1));
  const std::string compress = "tbcompress " + (scratch / "plain") + " ";
  struct Case {
    const char *what;
    std::string command, dir;
    const char *made;    // a file the tool writes into dir, or
    const char *reason;  // the reason it gives for refusing it
  } cases[] = {
      {"tbgen into a missing nested directory", "tbgen ", scratch / "new/tables/3", "kqk.nbw", nullptr},
      {"tbcompress into a missing nested directory", compress, scratch / "new/emd/3", "kqk.nbw.emd", nullptr},
      {"tbgen below a plain file", "tbgen ", scratch / "file/3", nullptr, "Not a directory"},
      {"tbgen into a plain file", "tbgen ", scratch / "file", nullptr, "Not a directory"},
      {"tbcompress below a plain file", compress, scratch / "file/emd", nullptr, "Not a directory"},
  };
  for (const Case &c : cases) {
    const CommandRun r = run_command(tool_command(c.command + c.dir));
    struct stat facts;
    if (c.made) {
      EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
      EXPECT_EQ(stat((c.dir + "/" + c.made).c_str(), &facts), 0) << c.what << "\n" << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
      EXPECT_NE(r.out.find(c.dir + ": " + c.reason), std::string::npos) << c.what << "\n" << r.out;
      // Nothing was done: no table's report, no count of compressed files.
      EXPECT_EQ(r.out.find("longest mate"), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(r.out.find("compressed"), std::string::npos) << c.what << "\n" << r.out;
    }
  }
}

// A shell command that covers `dir` with a memory file system of `size` in a mount namespace of
// its own (the machine's mounts are never touched), fills it when asked, runs `command` there and
// then `after` (while the mount still exists), and ends with the status of `command`; empty when
// no such namespace can be made here. A namespace with a user namespace of its own needs no
// privilege where the kernel allows it; a plain one needs root.
std::string on_small_file_system(const std::string &dir, const char *size, bool filled, const std::string &command,
                                 const std::string &after = "true") {
  const std::string mount = "mount -t tmpfs -o size=" + std::string(size) + " zelvo-small " + dir;
  const std::string fill = filled ? " && { cat /dev/zero > " + dir + "/fill || true; } 2>/dev/null" : "";
  for (const char *unshare : {"unshare -Urm", "unshare -m --propagation private"})
    if (system((std::string(unshare) + " sh -c '" + mount + "' 2>/dev/null").c_str()) == 0)
      return std::string(unshare) + " sh -c '" + mount + fill + " || exit 99; " + command + "; status=$?; " + after +
             "; exit $status'";
  return "";
}

// What a directory holds that is not a whole copy of the file of that name in `whole_dir` (a cut
// or empty table, a temporary left behind), one line each; `files` counts the files it holds.
std::string not_whole(const std::string &dir, const std::string &whole_dir, int *files) {
  std::string found;
  *files = 0;
  DIR *d = opendir(dir.c_str());
  if (!d) return dir + ": cannot be read\n";
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    ++*files;
    const Bytes held = read_file(dir + "/" + name);
    if (held.empty() || held != read_file(whole_dir + "/" + name))
      found += name + " (" + std::to_string(held.size()) + " bytes)\n";
  }
  closedir(d);
  return found;
}

// A write that fails names the file and the system's reason: here a disk full from the start.
TEST(TableTools, AFailedWriteGivesTheReason) {
  TempDir scratch;
  const std::string dir = scratch / "full";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string command = on_small_file_system(dir, "4k", false, tool_command("tbgen " + dir));
  if (command.empty()) GTEST_SKIP() << "no private mount namespace with a memory file system can be made here";
  const CommandRun r = run_command(command);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("tbgen: cannot write " + dir + "/kqk.nbw: No space left on device"), std::string::npos) << r.out;
}

// A disk that fills up while the tools write: each file under a table's name is whole or absent
// (never cut, never empty, no temporary left beside it), the count of compressed files is the
// number really written, and the exit status tells of the failure.
TEST(TableTools, AFullDiskLeavesNoCutFileAndNoFalseCount) {
  TempDir scratch;
  const std::string whole = scratch / "whole", whole_emd = scratch / "whole-emd";
  const std::string dir = scratch / "small", seen = scratch / "seen";
  ASSERT_TRUE(run_tool("tbgen " + whole + " kqk krk"));
  ASSERT_TRUE(run_tool("tbcompress " + whole + " " + whole_emd));
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  struct Case {
    const char *what;
    const char *size;
    bool filled;
    std::string args;
    std::string whole_dir;
    int least_files;  // files that fit whatever the order of writing
  } cases[] = {
      // kqk's two files (54 kB) fit, krk's do not.
      {"tbgen into a disk that fills up", "64k", false, "tbgen " + dir + " kqk krk", whole, 2},
      // Each of the four files takes two or three pages of the four: the first always fits.
      {"tbcompress into a disk that fills up", "16k", false, "tbcompress " + whole + " " + dir, whole_emd, 1},
      {"tbcompress into a full disk", "64k", true, "tbcompress " + whole + " " + dir, whole_emd, 0},
      {"tbcompress of one file into a full disk", "64k", true,
       "tbcompress " + whole + "/krk.nbw " + dir + "/krk.nbw.emd", whole_emd, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf " + seen + " && mkdir " + seen).c_str()), 0);
    // What the memory file system holds when the tool has ended is copied out before it goes.
    const std::string copy_out = "rm -f " + dir + "/fill; cp -p " + dir + "/. " + seen + " -R";
    const std::string command = on_small_file_system(dir, c.size, c.filled, tool_command(c.args), copy_out);
    if (command.empty()) GTEST_SKIP() << "no private mount namespace with a memory file system can be made here";
    const CommandRun r = run_command(command);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
    int files = 0;
    EXPECT_EQ(not_whole(seen, c.whole_dir, &files), "") << r.out;
    EXPECT_GE(files, c.least_files) << r.out;
    // The count, where the tool gives one, is of the files written.
    const size_t count_at = r.out.find("compressed ");
    if (count_at != std::string::npos) {
      EXPECT_EQ(atoi(r.out.c_str() + count_at + strlen("compressed ")), files) << r.out;
    }
  }
}

}  // namespace
