// The table tools as a user meets them first: the directory they write into, and what they say
// when they cannot write there.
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

// A write that fails names the file and the system's reason: here a disk full from the start, a
// memory file system of one page mounted in a mount namespace of the tool's own.
TEST(TableTools, AFailedWriteGivesTheReason) {
  if (system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace here (unshare needs the privilege)";
  TempDir scratch;
  const std::string dir = scratch / "full";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const CommandRun r = run_command("unshare -m --propagation private sh -c \"mount -t tmpfs -o size=4k none " + dir +
                                   " && exec " + tool_command("tbgen " + dir) + "\"");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("tbgen: cannot write " + dir + "/kqk.nbw: No space left on device"), std::string::npos) << r.out;
}

}  // namespace
