// The logs on a file system with no room left: the engine starts in a directory covered by a
// small memory file system that is full before the engine runs, in a mount namespace of the
// engine's own (the machine's mounts are never touched).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/play/engine_session.h"

namespace {

// The ways to get a private mount namespace, tried in turn: one with a user namespace of its own
// (needs no privilege where the kernel allows it), and a plain one (needs root).
const char* const UNSHARE_COMMANDS[] = {"unshare -Urm", "unshare -m --propagation private"};

// A shell command that covers `directory` with a 64 kB memory file system, fills it, enters it
// and then runs the rest of its line; empty when no namespace can be made here.
std::string full_directory_setup(const std::string& directory) {
  const std::string mount = "mount -t tmpfs -o size=64k zelvo-full " + directory;
  for (const char* unshare : UNSHARE_COMMANDS)
    if (std::system((std::string(unshare) + " sh -c '" + mount + "' 2>/dev/null").c_str()) == 0)
      return std::string("exec ") + unshare + " sh -c '" + mount + " && cd " + directory +
             " && { cat /dev/zero > fill; } 2>/dev/null; \"$@\"' sh";
  return "";
}

// The info strings that name the log file of `name_pattern`.
std::vector<std::string> messages_naming(const std::vector<std::string>& lines, const std::string& name_pattern) {
  const std::regex name(name_pattern);
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (starts_with(line, "info string ") && std::regex_search(line, name)) found.push_back(line);
  return found;
}

void append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace

// Every line of both logs is lost on a full file system: each log says so once, with the file's
// name and the system's reason, and the engine plays on. A log that failed is closed, so neither
// the searches that follow nor closing the logs say it again.
TEST(FullDiskLogs, EachLogThatCannotBeWrittenSaysSoOnce) {
  char pattern[] = "/tmp/zelvo-full-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  const std::string setup = full_directory_setup(directory);
  if (setup.empty()) {
    rmdir(directory.c_str());
    GTEST_SKIP() << "no private mount namespace with a memory file system can be made here";
  }
  std::vector<std::string> lines;
  {
    EngineSession e(setup);
    start_engine(e);
    e.send("setoption name Log value true");
    e.send("setoption name xLog value true");
    e.send("position startpos moves e2e4");
    e.send("go depth 8");
    append(lines, e.read_until("bestmove", 60000 * SLOW));
    ASSERT_FALSE(lines.empty()) << "no best move after the logs failed";
    e.send("position startpos moves e2e4 e7e5");
    e.send("go depth 8");
    std::vector<std::string> second = e.read_until("bestmove", 60000 * SLOW);
    EXPECT_FALSE(second.empty()) << "no best move in the search after";
    append(lines, second);
    e.send("setoption name Log value false");
    e.send("isready");
    std::vector<std::string> ready = e.read_until("readyok", 10000 * SLOW);
    EXPECT_FALSE(ready.empty()) << "no readyok after the logs failed";
    append(lines, ready);
    EXPECT_EQ(e.close_input(30000 * SLOW), 0);
  }
  rmdir(directory.c_str());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  const std::string date = "\\.[A-Z][a-z][a-z]_[0-3][0-9]\\.1\\.";
  for (const std::string& name : {"uci" + date + "txt", "log" + date + "html"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> found = messages_naming(lines, name);
    ASSERT_EQ(found.size(), 1u) << all;
    EXPECT_NE(found[0].find("No space left on device"), std::string::npos) << found[0];
  }
}
