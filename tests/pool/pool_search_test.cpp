// The pool at work: what the children receive, a child lost in the middle of a search,
// restarts in a loop, and the large-page set-up with its fallbacks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/pool/pool_session.h"

namespace {

SessionSetup processes(int count, std::vector<std::pair<std::string, std::string>> more = {}) {
  SessionSetup setup;
  setup.environment = {{"ZELVO_TEST_PROCESSORS", std::to_string(count)}};
  for (auto& entry : more) setup.environment.push_back(entry);
  return setup;
}

const std::vector<std::string> START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                              "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                              "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

bool is_start_move(const std::string& bestmove_line) {
  std::string move = bestmove_line.substr(9, 4);
  return std::find(START_MOVES.begin(), START_MOVES.end(), move) != START_MOVES.end();
}

}  // namespace

// Options forwarded one by one, the settings a new generation gets after a restart, and the
// go line of the first search; what the GUI alone needs never reaches a child.
TEST(PoolSearch, ChildrenReceiveWhatTheyNeed) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  const std::string dir = make_temp_dir();
  PoolSession engine(processes(3, {{"ZELVO_TEST_CHILD_INPUT", dir}}));
  ASSERT_TRUE(engine.sync());
  const std::vector<std::string> forwarded = {
      "setoption name MultiPV value 3",       "setoption name CPU Usage value 50",
      "setoption name White Pawn cp value 5", "setoption name Black Queen cp value -7",
      "setoption name Rook Endgame Scaling value 90", "setoption name MultiPV_cp value 300"};
  for (const std::string& line : forwarded) engine.send(line);
  engine.send("setoption name Preserve Analysis value true");
  engine.send("slave mode 1");
  engine.send("ponderhit");
  engine.send("stop");
  ASSERT_TRUE(engine.sync());
  engine.send("setoption name Hash value 16");
  engine.read_until("info string Hash size set to");
  engine.send("position startpos");
  engine.send("go wtime 1000 searchmoves e2e4");
  std::vector<std::string> lines = engine.read_until("bestmove");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 13), "bestmove e2e4");
  ASSERT_TRUE(engine.sync());
  // Children run at a lower priority and may lag behind on a busy machine.
  EXPECT_TRUE(wait_for([&] { return contains_line(child_input(dir, 1, 1), "stop"); }));
  EXPECT_EQ(engine.quit(), 0);

  std::vector<std::string> first = forwarded;
  first.push_back("setoption name preserve analysis value true");
  first.push_back("slave mode 1");
  first.push_back("quit");
  for (int index : {1, 2}) EXPECT_EQ(child_input(dir, 0, index), first) << "child " << index;

  std::vector<std::string> second = child_input(dir, 1, 1);
  ASSERT_GE(second.size(), 13u);
  const std::vector<std::string> settings = {"setoption name MultiPV value 3",
                                             "slave mode 1",
                                             "setoption name MultiPV_cp value 300",
                                             "setoption name CPU Usage value 50",
                                             "setoption name NalimovCache value 8"};
  EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + 5), settings);
  EXPECT_TRUE(starts_with(second[5], "setoption name NalimovPath value ")) << second[5];
  const std::vector<std::string> rest = {"setoption name Preserve Analysis value true",
                                         "setoption name White Pawn cp value 5",
                                         "setoption name Black Queen cp value -7",
                                         "setoption name Rook Endgame Scaling value 90",
                                         "position startpos",
                                         "go contempt 15 date 0 playmode infinite searchmoves e2e4",
                                         "stop"};
  EXPECT_EQ(std::vector<std::string>(second.begin() + 6, second.begin() + 13), rest);
  system(("rm -rf " + dir).c_str());
}

// A child that dies in the middle of a search costs the main process nothing: its best move
// comes, it answers, and the next restart replaces the lost child.
TEST(PoolSearch, ChildKilledDuringSearch) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  PoolSession engine(processes(4));
  ASSERT_TRUE(engine.sync());
  std::vector<int> children = child_processes(engine.pid());
  ASSERT_EQ(children.size(), 3u);
  engine.send("position startpos");
  engine.send("go infinite");
  engine.read_until("info depth 6");
  kill(children[1], SIGKILL);
  ASSERT_TRUE(wait_for([&] { return !process_alive(children[1]); }));
  engine.send("stop");
  std::vector<std::string> lines = engine.read_until("bestmove");
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(starts_with(lines.back(), "bestmove "));
  EXPECT_TRUE(is_start_move(lines.back())) << lines.back();
  // No second best move, up to the answer of an "isready" and on to the restart's reply.
  engine.send("isready");
  lines = engine.read_until("readyok");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "readyok");
  EXPECT_EQ(count_lines(lines, "bestmove"), 0);

  engine.send("setoption name Hash value 16");
  lines = engine.read_until("info string Hash size set to");
  EXPECT_EQ(count_lines(lines, "bestmove"), 0);
  EXPECT_TRUE(contains_line(lines, "info string Children restarted."));
  EXPECT_EQ(child_processes(engine.pid()).size(), 3u);
  EXPECT_EQ(engine.quit(), 0);
}

// A child that stops answering (here: stopped by a signal) holds up a restart only until the
// wait for it times out; it is then killed and replaced.
TEST(PoolSearch, StoppedChildCannotHangARestart) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  PoolSession engine(processes(3));
  ASSERT_TRUE(engine.sync());
  std::vector<int> children = child_processes(engine.pid());
  ASSERT_EQ(children.size(), 2u);
  kill(children[0], SIGSTOP);
  engine.send("setoption name Hash value 16");
  std::vector<std::string> lines = engine.read_until("info string Hash size set to");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info string Hash size set to 16 mb");
  bool told = false;
  for (const std::string& line : lines) told = told || line.find("did not quit in time and was stopped") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_FALSE(process_alive(children[0]));
  EXPECT_EQ(child_processes(engine.pid()).size(), 2u);
  EXPECT_EQ(engine.quit(), 0);
}

// A child that stops reading (here: stopped by a signal) is waited for once, when its pipe is
// full: it is then ended and the engine goes on with the others, so that no later command waits
// for it again. The other child gets every line. It is given its turn to take each round's lines
// before the next: a child that takes nothing for the engine's whole stall time (2 s) counts as
// stopped too, and one at a lower priority on a busy machine may take that long while it reads.
TEST(PoolSearch, StoppedChildIsEndedAtItsFirstTimeOut) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  const std::string dir = make_temp_dir();
  PoolSession engine(processes(3, {{"ZELVO_TEST_CHILD_INPUT", dir}}));
  ASSERT_TRUE(engine.sync());
  std::vector<int> children = child_processes(engine.pid());
  ASSERT_EQ(children.size(), 2u);
  // The child's index is the sixth of the numbers on its command line.
  const std::vector<std::string> other_line = command_line(children[1]);
  ASSERT_EQ(other_line.size(), 8u);
  const int other = std::stoi(other_line[6]);
  auto go_lines_taken = [&] { return count_lines(child_input(dir, 0, other), "go "); };
  kill(children[0], SIGSTOP);
  std::string moves;
  for (int i = 0; i < 100; i++) moves += " g1f3 g8f6 f3g1 f6g8";
  // About 100 KB for the children, more than a pipe holds.
  std::vector<std::string> told;
  for (int round = 0; round < 50; round++) {
    engine.send("position startpos moves" + moves);
    engine.send("go depth 1");
    for (const std::string& line : engine.read_until("bestmove"))
      if (line.find("stopped reading its commands") != std::string::npos) told.push_back(line);
    ASSERT_TRUE(wait_for([&] { return go_lines_taken() == round + 1; })) << "child " << other << " lost lines";
  }
  ASSERT_TRUE(engine.sync());
  ASSERT_EQ(told.size(), 1u);
  ASSERT_TRUE(starts_with(told[0], "info string Child ")) << told[0];
  EXPECT_EQ(std::stoi(told[0].substr(18)), 3 - other) << told[0];
  EXPECT_TRUE(wait_for([&] { return !process_alive(children[0]); }));
  EXPECT_EQ(child_processes(engine.pid()), std::vector<int>{children[1]});
  EXPECT_EQ(go_lines_taken(), 50) << "child " << other << " lost lines";
  // The next restart brings the pool back to its full size.
  engine.send("setoption name Hash value 16");
  engine.read_until("info string Hash size set to");
  EXPECT_EQ(child_processes(engine.pid()).size(), 2u);
  EXPECT_EQ(engine.quit(), 0);
  system(("rm -rf " + dir).c_str());
}

// The built-in test searches run in one process: the pool is restarted without children first.
TEST(PoolSearch, TestSearchesRunInOneProcess) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  PoolSession engine(processes(3));
  ASSERT_TRUE(engine.sync());
  engine.send("tt 1");
  std::vector<std::string> lines = engine.read_until("info string Max CPUs set to 1");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "info string Children restarted.");
  EXPECT_TRUE(child_processes(engine.pid()).empty());
  for (int search = 0; search < 3; search++) {
    lines = engine.read_until("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << search;
  }
  EXPECT_EQ(engine.quit(), 0);
}

// Restarts one after another, some asked for during a search (they wait for its end); run by
// the sanitizer build too, whose reports of any process land in the log directory.
TEST(PoolSearch, RestartLoop) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  const std::string dir = make_temp_dir();
  PoolSession engine(processes(3, {{"ASAN_OPTIONS", "log_path=" + dir + "/sanitizer"}}));
  ASSERT_TRUE(engine.sync());
  engine.send("position startpos moves e2e4 e7e5");
  int replies = 0, restarts = 0;
  for (int i = 0; i < 20; i++) {
    const bool during_search = i % 4 == 0;
    if (during_search) {
      engine.send("go infinite");
      engine.read_until("info depth 2");
    }
    engine.send("setoption name Hash value " + std::to_string(1 + i % 2));
    if (during_search) engine.send("stop");
    for (const std::string& line : engine.read_until("info string Hash size set to")) {
      replies += starts_with(line, "info string Hash size set to " + std::to_string(1 + i % 2) + " mb");
      restarts += line == "info string Children restarted.";
    }
  }
  EXPECT_EQ(replies, 20);
  EXPECT_EQ(restarts, 20);
  engine.send("go depth 8");
  std::vector<std::string> lines = engine.read_until("bestmove");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << lines.back();
  const std::vector<int> children = child_processes(engine.pid());
  EXPECT_EQ(engine.quit(), 0);
  // A child writes its report before it ends.
  EXPECT_TRUE(wait_for([&] { return std::none_of(children.begin(), children.end(), process_alive); }));
  std::string reports;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') reports += read_file(dir + "/" + e->d_name);
    closedir(d);
  }
  EXPECT_EQ(reports, "") << "sanitizer reports in " << dir;
  if (reports.empty()) system(("rm -rf " + dir).c_str());
}

namespace {

// A private mount namespace with a hugetlbfs mount of its own (and no huge pages reserved
// unless the machine has some): the large-page path without touching the machine's mounts.
bool enter_namespace_with_hugetlbfs(const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("none", dir.c_str(), "hugetlbfs", 0, nullptr) == 0;
}

bool namespaces_available(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) _exit(enter_namespace_with_hugetlbfs(dir) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long free_huge_pages() {
  for (const std::string& line : split_lines(read_file("/proc/meminfo")))
    if (starts_with(line, "HugePages_Free:")) return atol(line.c_str() + 15);
  return 0;
}

bool system_has_hugetlbfs() { return read_file("/proc/mounts").find(" hugetlbfs ") != std::string::npos; }

bool has_line_containing(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void expect_search_works(PoolSession& engine) {
  engine.send("position startpos");
  engine.send("go depth 7");
  std::vector<std::string> lines = engine.read_until("bestmove");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(is_start_move(lines.back())) << lines.back();
}

// Asking again changes nothing; switching off restarts on normal pages.
void expect_no_change_then_disabled(PoolSession& engine) {
  engine.send("setoption name Use Large Pages value true");
  engine.send("setoption name Use Large Pages value false");
  std::vector<std::string> lines = engine.read_until("info string Children restarted.");
  // On a busy machine a child may miss the engine's time to quit or to get ready, and the engine
  // says that it stopped it; children of an emulated engine may not run at all where the kernel
  // lacks 32-bit support, and each restart then also tells of children that ended before they
  // were ready. Neither is what is checked here.
  std::erase_if(lines, [](const std::string& line) {
    return line.find(" in time and was stopped.") != std::string::npos ||
           (emulated_build() && line.find("ended before it was ready") != std::string::npos);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"info string Use large pages enabled (no change).",
                                             "info string Use large pages disabled.",
                                             "info string Children restarted."}));
  expect_search_works(engine);
}

}  // namespace

TEST(PoolLargePages, StatusesAndFallbacks) {
  // A few children, not one per processor of the machine: every restart waits for each of them,
  // and on a loaded machine many children may miss the time-out of the quit. An emulated engine
  // cannot start its children: it runs alone.
  const int process_count = emulated_build() ? 1 : 3;
  if (!system_has_hugetlbfs()) {
    PoolSession engine(processes(process_count));
    engine.send("setoption name Use Large Pages value true");
    std::vector<std::string> lines = engine.read_until("info string Children restarted.");
    EXPECT_TRUE(contains_line(lines, "info string Use large pages enabled."));
    // On Linux that is a setting of the system, and the message says which.
    EXPECT_TRUE(contains_line(lines,
                              "info string Large pages not used (no hugetlbfs mount). They need a hugetlbfs mount "
                              "(such as /dev/hugepages) and huge pages reserved by the system (vm.nr_hugepages)."));
    expect_search_works(engine);
    expect_no_change_then_disabled(engine);
  }
  // The mount point is made out here, where it can be removed again.
  const std::string mount_point = make_temp_dir();
  struct RemoveAtEnd {
    std::string dir;
    ~RemoveAtEnd() { rmdir(dir.c_str()); }
  } remove_at_end{mount_point};
  if (!namespaces_available(mount_point)) GTEST_SKIP() << "no private hugetlbfs mount here";
  SessionSetup setup = processes(process_count);
  setup.prepare = [mount_point] { return enter_namespace_with_hugetlbfs(mount_point); };
  PoolSession engine(setup);
  engine.send("setoption name Hash value 1");
  engine.send("setoption name Use Large Pages value true");
  std::vector<std::string> lines = engine.read_until("info string Use large pages enabled.");
  lines = engine.read_until("info string Children restarted.");
  EXPECT_TRUE(has_line_containing(lines, "info string Large pages not used - the huge page size is "));
  expect_search_works(engine);

  engine.send("setoption name Hash value 32");
  lines = engine.read_until("info string Hash size set to");
  if (free_huge_pages() == 0) {
    // The system's error comes as notices; a bare line would be no UCI.
    EXPECT_TRUE(contains_line(lines, "info string ERROR: API        = mmap"));
    EXPECT_TRUE(has_line_containing(lines, "info string        error code = "));
    EXPECT_TRUE(has_line_containing(lines, "info string        message    = "));
    for (const std::string& line : lines) EXPECT_TRUE(starts_with(line, "info string ")) << line;
    EXPECT_TRUE(has_line_containing(lines, "info string Large pages not used - mmap () of the hugetlbfs file failed."));
  } else {
    EXPECT_TRUE(contains_line(lines, "info string Using large pages, size = 33554432"));
  }
  EXPECT_EQ(lines.back(), "info string Hash size set to 32 mb");
  expect_search_works(engine);
  expect_no_change_then_disabled(engine);
  EXPECT_EQ(engine.quit(), 0);
}

namespace {

// A private mount namespace whose /dev/shm is a small tmpfs of its own: shared memory can run out
// without touching the machine's.
bool enter_namespace_with_small_shm(const char* size) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("none", "/dev/shm", "tmpfs", 0, size) == 0;
}

bool small_shm_available() {
  pid_t pid = fork();
  if (pid == 0) _exit(enter_namespace_with_small_shm("size=4m") ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long shared_huge_kilobytes(int pid) {
  for (const std::string& line : split_lines(read_file("/proc/" + std::to_string(pid) + "/smaps_rollup")))
    if (starts_with(line, "ShmemPmdMapped:")) return atol(line.c_str() + 15);
  return 0;
}

}  // namespace

// The hash memory sits on huge pages where the kernel lets shared memory have them, in the main
// process and in every child; where /dev/shm fills up part way, the engine says so and keeps the
// hash memory it had, rather than fault on memory that was never there.
TEST(PoolHugePages, SharedHashOnHugePagesAndAFullShm) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  {
    PoolSession engine(processes(3));
    engine.send("setoption name Hash value 16");
    engine.read_until("info string Hash size set to 16 mb");
    ASSERT_TRUE(engine.sync());
    const long main_huge = shared_huge_kilobytes(engine.pid());
    if (main_huge == 0) {
      std::printf("[ skipped  ] huge pages: this kernel keeps shared memory on small pages\n");
    } else {
      EXPECT_EQ(main_huge, 16 * 1024);
      for (int child : child_processes(engine.pid())) EXPECT_EQ(shared_huge_kilobytes(child), 16 * 1024) << child;
    }
    EXPECT_EQ(engine.quit(), 0);
  }
  if (!small_shm_available()) GTEST_SKIP() << "no private /dev/shm here";
  SessionSetup setup = processes(3);
  setup.prepare = [] { return enter_namespace_with_small_shm("size=40m"); };
  PoolSession engine(setup);
  engine.send("setoption name Hash value 8");
  std::vector<std::string> lines = engine.read_until("info string Hash size set to");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info string Hash size set to 8 mb");
  engine.send("setoption name Hash value 64");
  lines = engine.read_until("info string Hash size set to");
  EXPECT_TRUE(contains_line(lines, "info string Could not create 64 mb of shared hash memory: No space left on device"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info string Hash size set to 8 mb");
  expect_search_works(engine);
  EXPECT_EQ(engine.quit(), 0);
}
