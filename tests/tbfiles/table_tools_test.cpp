// The table tools as a user meets them first: the directory they write into, what they say when
// they cannot read or write, and what a full disk or a signal leaves behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

// The files of `whole_dir` (or only the one named `only`) that a run into `dir` neither wrote
// (`seen` holds what it left) nor named in a message of a failed write, one line each.
std::string neither_written_nor_named(const std::string &seen, const std::string &whole_dir, const char *only,
                                      const std::string &dir, const std::string &out) {
  std::string found;
  DIR *d = opendir(whole_dir.c_str());
  while (dirent *e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || (only && name != only)) continue;
    struct stat facts;
    const bool written = stat((seen + "/" + name).c_str(), &facts) == 0;
    if (!written && out.find("cannot write " + dir + "/" + name + ": ") == std::string::npos) found += name + "\n";
  }
  if (d) closedir(d);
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
  EXPECT_NE(r.out.find("tbgen: cannot write " + dir + "/kqk.nbb: No space left on device"), std::string::npos) << r.out;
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
    int least_files;   // files that fit whatever the order of writing
    const char *only;  // the one file of whole_dir that the run writes, or null for all
  } cases[] = {
      // kqk's two files (54 kB) fit, krk's do not.
      {"tbgen into a disk that fills up", "64k", false, "tbgen " + dir + " kqk krk", whole, 2, nullptr},
      // Each of the four files takes two or three pages of the four: the first always fits.
      {"tbcompress into a disk that fills up", "16k", false, "tbcompress " + whole + " " + dir, whole_emd, 1, nullptr},
      {"tbcompress into a full disk", "64k", true, "tbcompress " + whole + " " + dir, whole_emd, 0, nullptr},
      {"tbcompress of one file into a full disk", "64k", true,
       "tbcompress " + whole + "/krk.nbw " + dir + "/krk.nbw.emd", whole_emd, 0, "krk.nbw.emd"},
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
    EXPECT_EQ(neither_written_nor_named(seen, c.whole_dir, c.only, dir, r.out), "") << r.out;
    // The count, where the tool gives one, is of the files written.
    const size_t count_at = r.out.find("compressed ");
    if (count_at != std::string::npos) {
      EXPECT_EQ(atoi(r.out.c_str() + count_at + strlen("compressed ")), files) << r.out;
    }
  }
}

// The start of a shell command that runs a table tool (the tool's name and arguments follow) as a
// user without privileges, as root reads and writes whatever the rights say; a plain tool command
// when this process has no privileges to drop. The tools are copied into `dir` first, as the
// build tree may lie below a directory that only its owner may enter. False when it cannot be done
// here.
bool unprivileged_tools(const std::string &dir, std::string *start) {
  *start = tool_command("");
  if (geteuid() != 0) return true;
  const std::string prefix = ZELVO_RUN_PREFIX;
  *start = "setpriv --reuid=65534 --regid=65534 --clear-groups " + (prefix.empty() ? "" : prefix + " ") + dir + "/";
  const std::string copy = "mkdir -p " + dir + " && cp " + ZELVO_TOOLS_DIR "/tbgen " + ZELVO_TOOLS_DIR "/tbcompress " + dir;
  return system(copy.c_str()) == 0 && system((*start + "tbcompress >/dev/null 2>&1").c_str()) >> 8 == 2;
}

// Every failure is told with the file and the system's reason and ends with a status that is
// not 0; arguments are checked before any directory is made.
TEST(TableTools, EveryFailureNamesTheFileAndTheReason) {
  TempDir scratch;
  ASSERT_EQ(chmod(scratch.path.c_str(), 0777), 0);
  std::string as_user;
  if (!unprivileged_tools(scratch / "tools", &as_user))
    GTEST_SKIP() << "no user without privileges can run the tools here";
  const std::string tables = scratch / "tables", out = scratch / "out/emd";
  ASSERT_TRUE(run_tool("tbgen " + tables + " kqk"));
  const Bytes kqk = read_file(tables + "/kqk.nbw");
  const std::string locked = scratch / "locked", holds_dir = scratch / "holds-dir", unreadable = scratch / "unreadable";
  for (const std::string &dir : {locked, holds_dir, unreadable}) ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  write_file(locked + "/kqk.nbw", kqk);
  ASSERT_EQ(chmod(locked.c_str(), 0300), 0);
  ASSERT_EQ(mkdir((holds_dir + "/kqk.nbw").c_str(), 0777), 0);
  write_file(unreadable + "/kqk.nbw", kqk);
  ASSERT_EQ(chmod((unreadable + "/kqk.nbw").c_str(), 0200), 0);
  struct Case {
    const char *what;
    std::string command;
    int status;
    std::string message;
    bool starts = false;  // a run that begins, and makes its output directory
  } cases[] = {
      {"a source directory that may not be read", "tbcompress " + locked + " " + out, 1,
       "tbcompress: cannot read " + locked + ": Permission denied"},
      {"a directory with a table file's name", "tbcompress " + holds_dir + " " + out, 1,
       "tbcompress: cannot read " + holds_dir + "/kqk.nbw: Is a directory", true},
      {"a source file that may not be read", "tbcompress " + unreadable + " " + out, 1,
       "tbcompress: cannot read " + unreadable + "/kqk.nbw: Permission denied", true},
      {"a source file that may not be read, alone", "tbcompress " + unreadable + "/kqk.nbw " + out, 1,
       "tbcompress: cannot read " + unreadable + "/kqk.nbw: Permission denied"},
      {"a missing source", "tbcompress " + (scratch / "missing") + " " + out, 1,
       "tbcompress: cannot read " + (scratch / "missing") + ": No such file or directory"},
      {"a block size out of range", "tbcompress -b 17 " + tables + " " + out, 2,
       "usage: tbcompress [-b 13..16] [-raw] [-norepeat] SRC DST"},
      {"a table tbgen does not know", "tbgen " + out + " kxk", 2, "tbgen: no table of three or four men named kxk"},
      {"tbgen's report to a full disk", "tbgen " + (scratch / "out-full") + " kqk >/dev/full", 1,
       "tbgen: cannot write the standard output: No space left on device"},
      {"tbcompress's count to a full disk", "tbcompress " + tables + " " + (scratch / "emd-full") + " >/dev/full", 1,
       "tbcompress: cannot write the standard output: No space left on device"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf " + (scratch / "out")).c_str()), 0);
    // The braces keep the messages out of a redirection of the standard output.
    const CommandRun r = run_command("{ " + as_user + c.command + "; }");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << r.out;
    // Nothing was made for a run that could not start.
    struct stat facts;
    EXPECT_EQ(stat((scratch / "out").c_str(), &facts) == 0, c.starts) << r.out;
  }
}

// Runs `command` (a shell command) with the termination signals at their default action, as a
// user's shell runs it, whatever this test inherited; its wait status, or -1.
int run_with_default_signals(const std::string &command) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char **>(argv), environ) == 0 &&
      waitpid(pid, &status, 0) != pid)
    status = -1;
  posix_spawnattr_destroy(&attributes);
  return status;
}

// A tool ended by SIGINT, SIGTERM or SIGHUP while it writes a file removes the temporary it is
// writing and ends by that signal: no hidden file is left, and each file under a table's name is
// whole. The signal is sent by the system call tracer at a chosen call of the write: the mode
// given to a new (empty) temporary, or the sync of a whole one.
TEST(TableTools, ASignalWhileAFileIsWrittenLeavesNoTemporary) {
  if (system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace a program here";
  TempDir scratch;
  const std::string whole = scratch / "whole", whole_emd = scratch / "whole-emd", dir = scratch / "dir";
  ASSERT_TRUE(run_tool("tbgen " + whole + " kqk krk"));
  ASSERT_TRUE(run_tool("tbcompress " + whole + " " + whole_emd));
  struct Case {
    std::string args;
    std::string whole_dir;
    const char *call;  // the system call at which the signal comes
    int when;          // its number among the calls of that kind
    int sig;
  } cases[] = {
      {"tbgen " + dir + " kqk krk", whole, "fchmod", 1, SIGINT},
      {"tbgen " + dir + " kqk krk", whole, "fsync", 3, SIGTERM},
      {"tbgen " + dir + " kqk krk", whole, "fsync", 4, SIGHUP},
      {"tbcompress " + whole + " " + dir, whole_emd, "fsync", 2, SIGINT},
      {"tbcompress " + whole + " " + dir, whole_emd, "fchmod", 3, SIGTERM},
      {"tbcompress " + whole + "/krk.nbb " + dir + "/krk.nbb.emd", whole_emd, "fsync", 1, SIGHUP},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args + ", " + strsignal(c.sig) + " at " + c.call + " " + std::to_string(c.when));
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir).c_str()), 0);
    const std::string inject = std::string(c.call) + ":signal=" + std::to_string(c.sig) + ":when=" + std::to_string(c.when);
    const int status = run_with_default_signals(std::string("exec strace -o /dev/null -e trace=") + c.call + " -e inject=" + inject +
                                                " " + tool_command(c.args) + " >" + (scratch / "out") + " 2>&1");
    const Bytes out = read_file(scratch / "out");
    const std::string said(out.begin(), out.end());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "wait status " << status << "\n" << said;
    int files = 0;
    EXPECT_EQ(not_whole(dir, c.whole_dir, &files), "") << said;
  }
}

}  // namespace
