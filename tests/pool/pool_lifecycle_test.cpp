// The process pool seen from outside: the children and their command lines in /proc, the two
// segments in /dev/shm, restarts, quit and a killed main process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <sys/resource.h>

#include "tests/pool/pool_session.h"

namespace {

SessionSetup four_processes(std::vector<std::pair<std::string, std::string>> more = {}) {
  SessionSetup setup;
  setup.environment = {{"ZELVO_TEST_PROCESSORS", "4"}};
  for (auto& entry : more) setup.environment.push_back(entry);
  return setup;
}

std::string shm(const std::string& name) { return "/dev/shm/" + name; }
std::string exchange_name(int generation, int pid) {
  return "ZelvoEx" + std::to_string(generation) + "_" + std::to_string(pid);
}
std::string hash_name(int pid) { return "ZelvoSync1" + std::to_string(pid); }

// The command line a child of the given index must have: the program and seven numbers.
std::vector<std::string> expected_child_line(int main_pid, int processes, int hash, int generation, int index) {
  std::vector<std::string> words = {ZELVO_ENGINE_PATH};
  for (int n : {main_pid, processes, hash, generation, processes, index, main_pid}) words.push_back(std::to_string(n));
  return words;
}

void expect_children(int main_pid, int processes, int hash, int generation, const std::vector<int>& children) {
  ASSERT_EQ((int)children.size(), processes - 1);
  std::vector<std::vector<std::string>> lines;
  for (int child : children) lines.push_back(command_line(child));
  std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.size() > 6 && b.size() > 6 && a[6] < b[6]; });
  for (int i = 1; i < processes; i++)
    EXPECT_EQ(lines[i - 1], expected_child_line(main_pid, processes, hash, generation, i)) << "child " << i;
}

std::vector<std::string> open_descriptors(int pid) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string link_target(const std::string& path) {
  char target[512];
  ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, (size_t)length) : "";
}

}  // namespace

TEST(PoolLifecycle, ChildrenSegmentsRestartAndQuit) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  PoolSession engine(four_processes());
  ASSERT_TRUE(engine.sync());
  const int pid = engine.pid();
  std::vector<int> first = child_processes(pid);
  expect_children(pid, 4, 32, 0, first);
  EXPECT_EQ(file_size(shm(hash_name(pid))), 32LL << 20);
  EXPECT_EQ(file_size(shm(exchange_name(0, pid))), 163840);
  EXPECT_EQ(file_mode(shm(hash_name(pid))), 0600);
  EXPECT_EQ(file_mode(shm(exchange_name(0, pid))), 0600);
  // A child holds its pipe and /dev/null, nothing else of its main process.
  for (int child : first) {
    const std::string fds = "/proc/" + std::to_string(child) + "/fd/";
    EXPECT_EQ(open_descriptors(child), (std::vector<std::string>{"0", "1", "2"})) << child;
    EXPECT_EQ(link_target(fds + "1"), "/dev/null");
    EXPECT_EQ(link_target(fds + "0").rfind("pipe:", 0), 0u) << link_target(fds + "0");
  }
  // The children show under the program's own name, as the main process does, not as the
  // "exe" of the path they were started through.
  const std::string program = std::string(ZELVO_ENGINE_PATH).substr(std::string(ZELVO_ENGINE_PATH).rfind('/') + 1);
  EXPECT_EQ(process_name(pid), program.substr(0, 15));
  for (int child : first) EXPECT_EQ(process_name(child), process_name(pid)) << child;
  // Child Process Priority starts at BelowNormal: ten nice steps under the main process. (Low
  // is seen last: children at the lowest priority may not get ready in the engine's time on a
  // busy machine, and the restarts below need all of theirs.)
  for (int child : first) EXPECT_EQ(nice_value(child), std::min(nice_value(pid) + 10, 19));

  engine.send("setoption name Hash value 64");
  std::vector<std::string> lines = engine.read_until("info string Hash size set to");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "info string Children restarted.");
  EXPECT_EQ(lines.back(), "info string Hash size set to 64 mb");
  std::vector<int> second = child_processes(pid);
  expect_children(pid, 4, 64, 1, second);
  for (int old : first) EXPECT_FALSE(process_alive(old)) << "old child " << old;
  for (int old : first) EXPECT_EQ(read_file("/proc/" + std::to_string(old) + "/stat"), "") << "not reaped: " << old;
  EXPECT_EQ(file_size(shm(hash_name(pid))), 64LL << 20);
  EXPECT_EQ(segments_of(pid), (std::vector<std::string>{exchange_name(1, pid), hash_name(pid)}));

  // A Max CPUs value that keeps the number of processes restarts nothing and keeps the hash.
  const std::string fen = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
  engine.send("write 77 " + fen);
  engine.send("setoption name Max CPUs value 4");
  lines = engine.read_until("info string Max CPUs set to 4");
  EXPECT_FALSE(contains_line(lines, "info string Children restarted."));
  engine.send("probe " + fen);
  lines = engine.read_until("info probe");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("depth 28 ex 77"), std::string::npos) << lines.back();
  EXPECT_EQ(child_processes(pid), second);

  // Fewer processes: a restart with two children.
  engine.send("setoption name Max CPUs value 3");
  lines = engine.read_until("info string Max CPUs set to 3");
  EXPECT_TRUE(contains_line(lines, "info string Children restarted."));
  expect_children(pid, 3, 64, 2, child_processes(pid));

  // Low moves the running children to the lowest priority.
  std::vector<int> last = child_processes(pid);
  engine.send("setoption name Child Process Priority value Low");
  ASSERT_TRUE(engine.sync());
  for (int child : last) EXPECT_EQ(nice_value(child), 19) << child;

  EXPECT_EQ(engine.quit(), 0);
  // At the lowest priority, on a busy machine, the children may need a while before they run
  // at all, even to end.
  EXPECT_TRUE(wait_for([&] { return std::none_of(last.begin(), last.end(), process_alive); }));
  EXPECT_TRUE(segments_of(pid).empty());
}

// A main process started with its own numbers (no other engine, a cap of three processors,
// 64 MB) gives its children the seven numbers only, never its own arguments.
TEST(PoolLifecycle, ChildCommandLinesAreBuiltAfresh) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  SessionSetup setup = four_processes();
  setup.arguments = {"0", "3", "64"};
  PoolSession engine(setup);
  ASSERT_TRUE(engine.sync());
  expect_children(engine.pid(), 3, 64, 0, child_processes(engine.pid()));
  EXPECT_EQ(engine.quit(), 0);
}

// A main process that is killed leaves no child behind, and no segment once the next engine
// has started (SIGKILL) or at once (a termination signal).
TEST(PoolLifecycle, KilledMainLeavesNoChildAndNoSegment) {
  if (emulated_build()) GTEST_SKIP() << "an emulated engine cannot start children here";
  for (int signal_number : {SIGKILL, SIGTERM}) {
    int pid;
    std::vector<int> children;
    {
      PoolSession engine(four_processes());
      ASSERT_TRUE(engine.sync());
      pid = engine.pid();
      children = child_processes(pid);
      ASSERT_EQ(children.size(), 3u);
      engine.send("go infinite");
      engine.read_until("info depth 3");
      ASSERT_TRUE(engine.kill_hard(signal_number)) << "signal " << signal_number;
    }
    // The children end once they find the main process gone, which on a busy machine (they run
    // at a lower priority) may take a while.
    EXPECT_TRUE(wait_for([&] { return std::none_of(children.begin(), children.end(), process_alive); }))
        << "signal " << signal_number;
    if (signal_number == SIGKILL) {
      // An engine killed outright cannot remove its segments; the next engine to start does
      // (here ours, or any other engine that starts meanwhile).
      PoolSession next;
      ASSERT_TRUE(next.sync());
      EXPECT_EQ(next.quit(), 0);
    }
    EXPECT_TRUE(segments_of(pid).empty()) << "signal " << signal_number;
  }
}

// A termination signal at any moment of a set-up of the shared memory (the start, a new hash
// size, a new processor cap, a hash file loaded) ends the engine with no name of its own left
// in /dev/shm, with one process and with children. Each set-up is timed once, then signalled at
// moments spread over its time.
TEST(PoolLifecycle, ASignalDuringASetUpLeavesNoSegment) {
  const std::string dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::string image = dir + "/image.zvh";
  {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 128LL << 20), 0);  // an image of an empty 128 MB hash
    close(fd);
  }
  struct SetUp {
    const char* what;
    std::string command;  // empty: the start itself
  } set_ups[] = {
      {"the start", ""},
      {"a new hash size", "setoption name Hash value 512"},
      {"a new processor cap", "setoption name Max CPUs value 3"},
      {"a hash file loaded", "setoption name Load Hash"},
  };
  constexpr int MOMENTS = 4;
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int trial = 0;
  for (const char* processors : {"1", "4"}) {
    if (processors[0] != '1' && emulated_build()) continue;  // no children under the emulator
    SessionSetup setup;
    setup.arguments = {"0", "2048", "256"};
    setup.environment = {{"ZELVO_TEST_PROCESSORS", processors}};
    for (const SetUp& s : set_ups) {
      // Starts an engine and begins the set-up; the time it began.
      auto begin = [&](PoolSession& engine) {
        if (!s.command.empty()) {
          engine.send("setoption name Hash File value " + image);
          EXPECT_TRUE(engine.sync());
          engine.send(s.command);
        }
        return std::chrono::steady_clock::now();
      };
      std::chrono::steady_clock::duration took;
      {
        PoolSession engine(setup);
        const auto start = begin(engine);
        ASSERT_TRUE(engine.sync()) << s.what;
        took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(engine.quit(), 0);
      }
      for (int k = 0; k < MOMENTS; k++, trial++) {
        const auto moment = took * (2 * k + 1) / (2 * MOMENTS);
        const int signal_number = signals[trial % 3];
        PoolSession engine(setup);
        const int pid = engine.pid();
        std::this_thread::sleep_until(begin(engine) + moment);
        EXPECT_TRUE(engine.kill_hard(signal_number))
            << s.what << " with " << processors << " processors: signal " << signal_number << " did not end the engine";
        EXPECT_EQ(segments_of(pid), std::vector<std::string>{})
            << s.what << " with " << processors << " processors, signal " << signal_number << " after "
            << std::chrono::duration_cast<std::chrono::microseconds>(moment).count() << " us of "
            << std::chrono::duration_cast<std::chrono::microseconds>(took).count();
      }
    }
  }
  unlink(image.c_str());
  rmdir(dir.c_str());
}

// A second engine given the first one's process id shares its hash memory: no Hash and no
// Max CPUs of its own, and what one writes the other probes.
TEST(PoolLifecycle, TwoEnginesShareOneHash) {
  PoolSession owner;
  ASSERT_TRUE(owner.sync());
  SessionSetup guest_setup;
  guest_setup.arguments = {std::to_string(owner.pid()), "1"};
  PoolSession guest(guest_setup);
  guest.send("uci");
  std::vector<std::string> options = guest.read_until("uciok");
  int option_lines = 0;
  for (const std::string& line : options) {
    option_lines += starts_with(line, "option name ");
    EXPECT_FALSE(starts_with(line, "option name Hash type")) << line;
    EXPECT_FALSE(starts_with(line, "option name Max CPUs")) << line;
  }
  EXPECT_EQ(option_lines, 39);

  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  owner.send("write 77 " + fen);
  ASSERT_TRUE(owner.sync());
  guest.send("probe " + fen);
  std::vector<std::string> lines = guest.read_until("info probe");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" ex 77"), std::string::npos) << lines.back();

  guest.send("setoption name Hash value 64");
  guest.send("isready");
  lines = guest.read_until("readyok");
  EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
  EXPECT_EQ(guest.quit(), 0);
  EXPECT_EQ(segments_of(guest.pid()).size(), 0u);
  EXPECT_EQ(owner.quit(), 0);
}

// A process id on the command line that names no engine (the init process, no process at all,
// a number that is no process id) leaves an ordinary engine: its own hash, the options that
// size it, and a word on why.
TEST(PoolLifecycle, UnusableParentIdGivesAnOrdinaryEngine) {
  for (const char* parent : {"1", "999999999", "-5"}) {
    SessionSetup setup;
    setup.arguments = {parent, "1", "8"};
    PoolSession engine(setup);
    engine.send("uci");
    std::vector<std::string> lines = engine.read_until("uciok");
    EXPECT_TRUE(contains_line(lines, std::string("info string The hash memory of process ") + parent +
                                         " cannot be opened; running as an ordinary engine with its own hash."))
        << parent;
    EXPECT_TRUE(contains_line(lines, "option name Hash type spin min 2 max 4096 default 32")) << parent;
    EXPECT_TRUE(contains_line(lines, "option name Max CPUs type spin min 1 max 2048 default 2048")) << parent;
    EXPECT_EQ(file_size("/dev/shm/" + hash_name(engine.pid())), 8LL << 20) << parent;
    engine.send("setoption name Hash value 16");
    lines = engine.read_until("info string Hash size set to");
    ASSERT_FALSE(lines.empty()) << parent;
    EXPECT_EQ(lines.back(), "info string Hash size set to 16 mb") << parent;
    EXPECT_EQ(file_size("/dev/shm/" + hash_name(engine.pid())), 16LL << 20) << parent;
    EXPECT_EQ(engine.quit(), 0) << parent;
  }
}

namespace {
bool limit(int resource, rlim_t value) {
  rlimit r = {value, value};
  return setrlimit(resource, &r) == 0;
}

bool has_line_containing(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}
}  // namespace

// Resources the pool cannot have: the engine says so and goes on, in fewer processes or with
// less hash memory, never silently gone and never without hash memory.
TEST(PoolLifecycle, ResourceFailuresLeaveAWorkingEngine) {
  struct Case {
    const char* what;
    bool needs_children;
    std::function<bool()> prepare;
    const char* told;            // in the replies up to "uciok"
    const char* hash_reply;      // after "setoption name Hash value 64"
  };
  const Case cases[] = {
      {"no descriptors left for the children's pipes", true, [] { return limit(RLIMIT_NOFILE, 5); },
       "could not be started", "info string Hash size set to 64 mb"},
      // Files (and so segments) may not grow past 2 MB: 32 and 64 MB fail, 1 MB is left.
      {"hash memory beyond the file size limit", false,
       [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && limit(RLIMIT_FSIZE, 2 << 20); },
       "info string Could not create 32 mb of shared hash memory", "info string Hash size set to 1 mb"},
      // Below 1 MB no segment at all: a private block, and no child that could not open it.
      {"no shared memory at all", false,
       [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && limit(RLIMIT_FSIZE, 512 << 10); },
       "info string Could not create 1 mb of shared hash memory", "info string Hash size set to 1 mb"},
  };
  for (const Case& c : cases) {
    if (c.needs_children && emulated_build()) continue;
    SessionSetup setup = four_processes();
    setup.prepare = c.prepare;
    PoolSession engine(setup);
    engine.send("uci");
    std::vector<std::string> lines = engine.read_until("uciok");
    EXPECT_TRUE(has_line_containing(lines, c.told)) << c.what;
    // (Children of an emulated engine may not run at all where the kernel lacks 32-bit support.)
    if (!emulated_build()) { EXPECT_FALSE(has_line_containing(lines, "ended before it was ready")) << c.what; }
    engine.send("setoption name Hash value 64");
    lines = engine.read_until("info string Hash size set to");
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back(), c.hash_reply) << c.what;
    engine.send("position startpos");
    engine.send("go depth 6");
    lines = engine.read_until("bestmove");
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << c.what;
    EXPECT_NE(lines.back(), "bestmove 0000") << c.what;
    EXPECT_EQ(engine.quit(), 0) << c.what;
  }
}
