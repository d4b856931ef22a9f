// Saving the hash memory to a file and loading it back, through the engine program: the
// replies of every failing case, the sizes a load refuses, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/frontend/engine_runner.h"

namespace {
const char FEN[] = "4k3/8/8/8/8/8/4P3/4K3 w - -";
// A stored entry that a later probe finds while the hash memory is the same.
const std::string WRITE_ENTRY = std::string("write 77 ") + FEN + "\n";
const std::string PROBE_ENTRY = std::string("probe ") + FEN + "\n";
const std::string ENTRY_FOUND = std::string("info probe position ") + FEN + " move a1a1 depth 28 ex 77";

void make_file(const std::string &path, long long bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Sparse: even a file larger than the engine can map costs no disk.
  ASSERT_EQ(ftruncate(fd, bytes), 0) << path;
  close(fd);
}

long long file_size(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (long long)info.st_size : -1;
}

// The engine under a file-size limit (in the shell's 512-byte blocks), with the limit's signal
// ignored, so that a larger file fails as it would on a full disk. Shared memory segments are
// files too: the limit also caps the hash memory the engine can have.
EngineRun run_engine_with_file_limit(const std::string &input, const std::string &directory, long blocks) {
  std::string setup = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$@\"";
  std::vector<std::string> command = {"sh", "-c", setup, "sh"};
  for (const std::string &word : run_prefix_words()) command.push_back(word);
  command.push_back(ZELVO_ENGINE_PATH);
  return run_program(command, input, directory);
}

bool holds_line(const EngineRun &run, const std::string &line) {
  std::vector<std::string> lines = output_lines(run.output);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}  // namespace

// Every failure replies with its own text, and leaves the engine as it was: the hash memory
// keeps its entries and no file is left that looks like a saved image.
TEST(HashFiles, FailuresReplyAndChangeNothing) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char *what;
    std::function<void()> prepare;
    std::string file;
    const char *button;
    std::string reply;
    bool small_files;
    std::string named_before = "";  // a Hash File set before the case's own
  };
  const std::string mb = " mb";
  const std::string too_long = dir + "/" + std::string(250, 'x') + "/" + std::string(260, 'y');
  const Case cases[] = {
      {"no file", [] {}, "", "Save Hash", "Save hash invoked but failed - file not set.", false},
      {"no file", [] {}, "", "Load Hash", "Load hash invoked but failed - file not set.", false},
      {"a GUI's pattern", [] {}, "*.zvh", "Save Hash", "Save hash invoked but failed - file not set.", false},
      {"a GUI's pattern", [] {}, "*.zvh", "Load Hash", "Load hash invoked but failed - file not set.", false},
      {"missing file", [] {}, dir + "/missing.zvh", "Load Hash",
       "Load hash invoked but failed - " + dir + "/missing.zvh could not be queried, error: No such file or directory (2).",
       false},
      {"missing directory", [] {}, dir + "/no/h.zvh", "Save Hash",
       "Save hash invoked but failed - " + dir + "/no/h.zvh (32 mb) could not be opened for writing, error: No such file or directory (2).",
       false},
      {"a directory", [&] { mkdir((dir + "/d").c_str(), 0755); }, dir + "/d", "Save Hash",
       "Save hash invoked but failed - " + dir + "/d (32 mb) could not be opened for writing, error: Is a directory (21).",
       false},
      {"a directory", [&] { mkdir((dir + "/d").c_str(), 0755); }, dir + "/d", "Load Hash",
       "Load hash invoked but failed - " + dir + "/d (0 mb) could not be opened for reading, error: Is a directory (21).",
       false},
      {"a device", [] {}, "/dev/null", "Save Hash",
       "Save hash invoked but failed - /dev/null (32 mb) could not be opened for writing, error: Invalid argument (22).",
       false},
      {"a file that cannot be written", [&] { make_file(dir + "/h.zvh", 1000); }, dir + "/h.zvh", "Save Hash",
       "Save hash invoked but failed - " + dir + "/h.zvh (1 mb) could not be written to, error: File too large (27).",
       true},
      {"a truncated save", [&] { make_file(dir + "/h.zvh", 2 * 1048576 - 4096); }, dir + "/h.zvh", "Load Hash",
       "Load hash invoked but failed - " + dir + "/h.zvh (1 mb) could not be read from, error: Invalid argument (22).",
       false},
      {"1.5 MB", [&] { make_file(dir + "/h.zvh", 1572864); }, dir + "/h.zvh", "Load Hash",
       "Load hash invoked but failed - " + dir + "/h.zvh (1 mb) could not be read from, error: Invalid argument (22).",
       false},
      {"an empty file", [&] { make_file(dir + "/h.zvh", 0); }, dir + "/h.zvh", "Load Hash",
       "Load hash invoked but failed - " + dir + "/h.zvh (0 mb) could not be read from, error: Invalid argument (22).",
       false},
      {"3 MB, no size a hash memory has", [&] { make_file(dir + "/h.zvh", 3 * 1048576); }, dir + "/h.zvh", "Load Hash",
       "Load hash invoked but failed - " + dir + "/h.zvh (3 mb) could not be read from, error: Invalid argument (22).",
       false},
      {"larger than the engine can map", [&] { make_file(dir + "/h.zvh", 8192LL * 1048576); }, dir + "/h.zvh",
       "Load Hash", "Load hash invoked but failed - could not allocate 8192 mb of hash.", false},
      // A refused name leaves no file named: the file named before it is not written.
      {"a path longer than a setting holds", [] {}, too_long, "Save Hash",
       "Save hash invoked but failed - file not set.", false, dir + "/h.zvh"},
      {"a path longer than a setting holds", [] {}, too_long, "Load Hash",
       "Load hash invoked but failed - file not set.", false, dir + "/h.zvh"},
      {"a name longer than the system takes", [] {}, dir + "/" + std::string(256, 'n'), "Save Hash",
       "Save hash invoked but failed - " + dir + "/" + std::string(256, 'n') +
           " (32 mb) could not be opened for writing, error: File name too long (36).",
       false},
  };
  for (const Case &c : cases) {
    c.prepare();
    std::vector<std::string> before = directory_entries(dir);
    long long size_before = file_size(dir + "/h.zvh");
    std::string input = WRITE_ENTRY;
    if (!c.named_before.empty()) input += "setoption name Hash File value " + c.named_before + "\n";
    input += "setoption name Hash File value " + c.file + "\nsetoption name " + c.button + "\n" + PROBE_ENTRY + "quit\n";
    // Below 1 MB even the smallest shared hash memory is refused: the engine then keeps 1 MB of
    // its own, which is still too large to save.
    EngineRun run = c.small_files ? run_engine_with_file_limit(input, dir, 512) : run_engine(input, {}, dir);
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_TRUE(holds_line(run, "info string " + c.reply)) << c.what << "\n" << run.output;
    EXPECT_TRUE(holds_line(run, ENTRY_FOUND)) << c.what << ": the hash memory changed\n" << run.output;
    EXPECT_EQ(run.output.find("Children restarted."), std::string::npos) << c.what;
    std::vector<std::string> after = directory_entries(dir);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.what;
    EXPECT_EQ(file_size(dir + "/h.zvh"), size_before) << c.what;
    rmdir((dir + "/d").c_str());
    unlink((dir + "/h.zvh").c_str());
  }
  remove_temp_directory(dir);
}

// Names as long as the system takes them are saved, whatever room the engine needs beside them
// while it writes: a whole path of 511 characters, and last names of 249 to 255.
TEST(HashFiles, LongNamesAreSaved) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  // Directories of 200 characters until the last name of a 511-character path fits in 255.
  std::vector<std::string> subs;
  std::string sub = dir;
  while (511 - sub.size() - 1 > 255) {
    sub += "/" + std::string(200, 's');
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    subs.push_back(sub);
  }
  const std::string longest_path = sub + "/" + std::string(511 - sub.size() - 1, 'p');
  const std::vector<std::string> files = {dir + "/" + std::string(249, 'a'), dir + "/" + std::string(255, 'b'),
                                          longest_path};
  for (const std::string &file : files) {
    EngineRun run = run_engine("setoption name Hash value 1\nsetoption name Hash File value " + file +
                                   "\nsetoption name Save Hash\nquit\n",
                               {}, dir);
    EXPECT_TRUE(holds_line(run, "info string Save hash invoked and succeeded - 1 mb saved to " + file + "."))
        << file.size() << " characters\n" << run.output;
    EXPECT_EQ(file_size(file), 1048576) << file.size() << " characters";
    unlink(file.c_str());
  }
  EXPECT_TRUE(directory_entries(sub).empty()) << "a temporary file was left";
  for (auto d = subs.rbegin(); d != subs.rend(); ++d) rmdir(d->c_str());
  EXPECT_EQ(directory_entries(dir).size(), 0u) << "a temporary file was left";
  remove_temp_directory(dir);
}

// A save writes the whole memory; a load takes its size from the file, whatever Hash was, and
// brings back exactly what was saved.
TEST(HashFiles, SaveAndLoadRoundTrip) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  std::string first = dir + "/first.zvh", second = dir + "/second.zvh";
  EngineRun save = run_engine("setoption name Hash value 64\n" + WRITE_ENTRY + "setoption name Hash File value " +
                                  first + "\nsetoption name Save Hash\nquit\n",
                              {}, dir);
  EXPECT_TRUE(holds_line(save, "info string Save hash invoked and succeeded - 64 mb saved to " + first + "."))
      << save.output;
  EXPECT_EQ(file_size(first), 67108864);
  // A fresh engine with 32 MB: the load makes it 64 MB and finds the saved entry.
  EngineRun load = run_engine("setoption name Hash File value " + first + "\nsetoption name Load Hash\n" + PROBE_ENTRY +
                                  "setoption name Hash File value " + second + "\nsetoption name Save Hash\nquit\n",
                              {}, dir);
  std::vector<std::string> expected = {
      "info string Hash file set to " + first,
      "info string Children restarted.",
      "info string Load hash invoked and succeeded - 64 mb loaded from " + first + ".",
      ENTRY_FOUND,
      "info string Hash file set to " + second,
      "info string Save hash invoked and succeeded - 64 mb saved to " + second + ".",
  };
  EXPECT_EQ(output_lines(load.output), expected);
  EXPECT_TRUE(file_contents(first) == file_contents(second)) << "the second save differs from the first";
  remove_temp_directory(dir);
}

// A load that fails once the image's size was accepted (the memory for it cannot be had) leaves
// the hash memory as it was: the entry is still found, a save after the load equals the save
// before it, and the children were not restarted.
TEST(HashFiles, FailedLoadKeepsTheHashItHad) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char *what;
    long long image_bytes;
    long file_limit_blocks;  // 0: none
    std::string reply;
  };
  std::vector<Case> cases = {
      // 40 MB of files: the 32 MB hash and its saves fit, a 64 MB image does not.
      {"an image larger than the shared memory the system gives", 64LL << 20, 81920,
       "Load hash invoked but failed - could not allocate 64 mb of hash."},
  };
  if (sizeof(void *) == 4)
    cases.push_back({"an image beyond the 32-bit program's address room", 2048LL << 20, 0,
                     "Load hash invoked but failed - could not allocate 2048 mb of hash."});
  const std::string before = dir + "/before.zvh", after = dir + "/after.zvh", image = dir + "/image.zvh";
  for (const Case &c : cases) {
    make_file(image, c.image_bytes);
    std::string input = WRITE_ENTRY + "setoption name Hash File value " + before + "\nsetoption name Save Hash\n" +
                        "setoption name Hash File value " + image + "\nsetoption name Load Hash\n" +
                        "setoption name Hash File value " + after + "\nsetoption name Save Hash\n" + PROBE_ENTRY +
                        "quit\n";
    EngineRun run = c.file_limit_blocks ? run_engine_with_file_limit(input, dir, c.file_limit_blocks)
                                        : run_engine(input, {}, dir);
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_TRUE(holds_line(run, "info string " + c.reply)) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output.find("Load hash invoked and succeeded"), std::string::npos) << c.what;
    EXPECT_EQ(run.output.find("Children restarted."), std::string::npos) << c.what;
    EXPECT_TRUE(holds_line(run, ENTRY_FOUND)) << c.what << ": the hash memory changed\n" << run.output;
    EXPECT_EQ(file_size(after), 32LL << 20) << c.what;
    EXPECT_TRUE(file_contents(before) == file_contents(after)) << c.what << ": the saves before and after differ";
    unlink(before.c_str());
    unlink(after.c_str());
    unlink(image.c_str());
  }
  remove_temp_directory(dir);
}
