// Hash files with the process pool around them: a load into another engine's memory, and a
// load with children running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pool/pool_session.h"

namespace {
const std::string FEN = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

bool make_file(const std::string &path, long long bytes, const char *text = "") {
  // The text is written at the start, then ftruncate extends the file with zero bytes up to
  // `bytes`.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool made = write(fd, text, strlen(text)) == (ssize_t)strlen(text) && ftruncate(fd, bytes) == 0;
  close(fd);
  return made;
}

std::string reply(PoolSession &engine, const std::string &command, const std::string &prefix) {
  engine.send(command);
  // When the prefix never comes, the last line read is returned, so a failed expectation shows
  // what came instead.
  std::vector<std::string> lines = engine.read_until(prefix);
  return lines.empty() ? "(none)" : lines.back();
}

// The probe's reply: the entry, or the notice that there is none.
std::string probe(PoolSession &engine) { return reply(engine, "probe " + FEN, "info "); }
}  // namespace

// An engine that shares another's hash memory loads only an image of exactly that memory's
// size, and the owner sees what was loaded.
TEST(SavedHashPool, LoadIntoAnotherEnginesMemory) {
  std::string dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  std::string large = dir + "/large.zvh", saved = dir + "/saved.zvh";
  // A 64 MiB file of zeros whose size differs from the 32 mb image saved below.
  ASSERT_TRUE(make_file(large, 64LL << 20));
  PoolSession owner;
  ASSERT_TRUE(owner.sync());
  owner.send("write 77 " + FEN);
  owner.send("setoption name Hash File value " + saved);
  EXPECT_EQ(reply(owner, "setoption name Save Hash", "info string Save hash"),
            "info string Save hash invoked and succeeded - 32 mb saved to " + saved + ".");
  owner.send("setoption name Clear Hash");
  // After the clear the owner finds nothing, so a later hit can only come from the guest's load.
  ASSERT_TRUE(owner.sync());
  EXPECT_EQ(probe(owner), "info string Probed position not found.");

  SessionSetup guest_setup;
  // The owner's pid is the first argument; the test expects the guest to load into the owner's
  // memory.
  guest_setup.arguments = {std::to_string(owner.pid()), "1"};
  PoolSession guest(guest_setup);
  ASSERT_TRUE(guest.sync());
  guest.send("setoption name Hash File value " + large);
  EXPECT_EQ(reply(guest, "setoption name Load Hash", "info string Load hash"),
            "info string Load hash invoked but failed - could not allocate 64 mb of hash.");
  guest.send("setoption name Hash File value " + saved);
  EXPECT_EQ(reply(guest, "setoption name Load Hash", "info string Load hash"),
            "info string Load hash invoked and succeeded - 32 mb loaded from " + saved + ".");
  // The probe goes to the owner, not the guest: the entry must have landed in the shared memory.
  EXPECT_EQ(probe(owner), "info probe position " + FEN + " move a1a1 depth 28 ex 77");
  EXPECT_EQ(guest.quit(), 0);
  EXPECT_EQ(owner.quit(), 0);
  unlink(large.c_str());
  unlink(saved.c_str());
  rmdir(dir.c_str());
}

// A load restarts the children with the file's size; they share the loaded memory.
TEST(SavedHashPool, LoadRestartsTheChildren) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  std::string dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  std::string file = dir + "/h.zvh";
  {
    PoolSession writer;
    writer.send("setoption name Hash value 64");
    writer.send("write 77 " + FEN);
    writer.send("setoption name Hash File value " + file);
    EXPECT_EQ(reply(writer, "setoption name Save Hash", "info string Save hash"),
              "info string Save hash invoked and succeeded - 64 mb saved to " + file + ".");
  }
  SessionSetup setup;
  // Three processes, so two children are expected below.
  setup.environment = {{"ZELVO_TEST_PROCESSORS", "3"}};
  PoolSession engine(setup);
  ASSERT_TRUE(engine.sync());
  std::vector<int> before = child_processes(engine.pid());
  EXPECT_EQ(before.size(), 2u);
  engine.send("setoption name Hash File value " + file);
  EXPECT_EQ(reply(engine, "setoption name Load Hash", "info string Load hash"),
            "info string Load hash invoked and succeeded - 64 mb loaded from " + file + ".");
  // Waits until the engine answers again after the restart before its children are listed.
  ASSERT_TRUE(engine.sync());
  std::vector<int> after = child_processes(engine.pid());
  EXPECT_EQ(after.size(), 2u);
  for (int child : after) {
    std::vector<std::string> words = command_line(child);
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[3], "64") << "a child's hash size";
    // Each child's pid differs from every old one, showing the children were restarted.
    for (int old : before) EXPECT_NE(child, old);
  }
  // The shared memory takes the loaded file's size, 64 MiB.
  EXPECT_EQ(file_size("/dev/shm/ZelvoSync1" + std::to_string(engine.pid())), 64LL << 20);
  EXPECT_EQ(probe(engine), "info probe position " + FEN + " move a1a1 depth 28 ex 77");
  EXPECT_EQ(engine.quit(), 0);
  unlink(file.c_str());
  rmdir(dir.c_str());
}
