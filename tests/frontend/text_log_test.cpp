// The text log through the engine program: its numbered name, the system report, the line
// format of every writer, the board diagram after a position command, and closing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "frontend/globals.h"
#include "frontend/output.h"
#include "frontend/text_log.h"
#include "tests/frontend/engine_runner.h"

namespace {
// The log in `directory` whose name ends in ".<number>.txt" (empty when there is none).
std::vector<std::string> log_lines(const std::string &directory, int number) {
  std::regex name("uci\\.[A-Z][a-z][a-z]_[0-3][0-9]\\." + std::to_string(number) + "\\.txt");
  for (const std::string &entry : directory_entries(directory))
    if (std::regex_match(entry, name)) return output_lines(file_contents(directory + "/" + entry));
  return {};
}

// The value of the first "key : value" line of a /proc file, empty when there is none.
std::string proc_value(const char *path, const std::string &key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0 && line.find(':') != std::string::npos) {
      std::string value = line.substr(line.find(':') + 1);
      return value.substr(value.find_first_not_of(" \t") == std::string::npos ? value.size()
                                                                                : value.find_first_not_of(" \t"));
    }
  return "";
}

// The large-page status, which the report always shows.
const std::string LARGE_PAGES_NOT_ASKED = "               Large pages not used - user choice.";

// The report's setting lines: those between the empty note after the priority line and the
// empty note that ends the report.
std::vector<std::string> setting_lines(const std::vector<std::string> &lines) {
  const std::string empty_note = "           ";
  size_t priority = 0;
  while (priority < lines.size() && lines[priority].find("Process priority: ") == std::string::npos) priority++;
  std::vector<std::string> settings;
  for (size_t i = priority + 2; i < lines.size() && lines[i] != empty_note; i++) settings.push_back(lines[i]);
  return settings;
}

// A log line without its stamp: six blanks, or the seconds in four columns and two blanks.
bool strip_stamp(const std::string &line, std::string *text) {
  static const std::regex stamp("( {6}|[ 0-9]{3}[0-9]  )(.*)");
  std::smatch match;
  if (!std::regex_match(line, match, stamp)) return false;
  *text = match[2];
  return true;
}

bool has(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &l : lines)
    if (l == line) return true;
  return false;
}
}  // namespace

TEST(TextLog, ReportAndTranscript) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  EngineRun run = run_engine(
      "setoption name Hash value 64\nsetoption name MultiPV value 3\nsetoption name Log value true\nuci\nisready\n"
      "setoption name CPU Usage value 50\nposition startpos moves e2e4 e7e5\nquit\n",
      {}, dir);
  EXPECT_EQ(run.exit_status, 0);
  std::vector<std::string> lines = log_lines(dir, 1);
  ASSERT_GT(lines.size(), 12u) << file_contents(dir);

  // The report, in its order.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(" {11}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9:]{8} [0-9]{4}")))
      << lines[0];
  EXPECT_NE(lines[1].find(ZELVO_ENGINE_PATH), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "           ");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(" {11}[0-9]+ processors, (x64|x86|ia64|\\?\\?) ([0-9]+ MHz)?")))
      << lines[3];
  std::string model = proc_value("/proc/cpuinfo", "model name");
  EXPECT_EQ(lines[4].compare(0, 11 + model.size(), "           " + model), 0) << lines[4];
  EXPECT_TRUE(std::regex_search(lines[4], std::regex(", level [0-9]+, revision 0x[0-9a-f]+$"))) << lines[4];
  long long total_kb = atoll(proc_value("/proc/meminfo", "MemTotal").c_str());
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(" {11}" + std::to_string(total_kb / 1024) +
                                                    " mb RAM, [0-9]+ mb available, page size = [0-9]+")))
      << lines[5];
  struct utsname system;
  ASSERT_EQ(uname(&system), 0);
  EXPECT_EQ(lines[6].compare(0, 16 + 6 + strlen(system.release), std::string(16, ' ') + "Linux " + system.release), 0)
      << lines[6];
  EXPECT_TRUE(std::regex_match(lines[7], std::regex(" {16}Process priority: nice -?[0-9]+"))) << lines[7];
  EXPECT_EQ(setting_lines(lines),
            (std::vector<std::string>{"                Hash size set to 64 mb", "                Multipv set to 3 variations",
                                      LARGE_PAGES_NOT_ASKED}));

  // Every writer's mark; after the position command its board diagram, which has no stamps.
  std::vector<std::string> diagram = {
      "", "              1. .. e7e5       rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "",
      "            r n b q k b n r ", "            p p p p . p p p ", "            . . . . . . . . ",
      "            . . . . p . . . ", "            . . . . P . . . ", "            . . . . . . . . ",
      "            P P P P . P P P ", "            R N B Q K B N R ", ""};
  std::vector<std::string> texts;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string text;
    EXPECT_TRUE(strip_stamp(lines[i], &text)) << lines[i];
    texts.push_back(text);
    if (text != "-->> position startpos moves e2e4 e7e5") continue;
    ASSERT_GE(lines.size(), i + 1 + diagram.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + (long)i + 1, lines.begin() + (long)(i + 1 + diagram.size())),
              diagram);
    i += diagram.size();
  }
  for (const char *text : {"-->> uci", "<<-- id author the Zelvo developers", "<<-- uciok", "     !!!! readyok",
                           "          CPU usage set to 50", "-->> position startpos moves e2e4 e7e5", "-->> quit",
                           "     quit command received."})
    EXPECT_TRUE(has(texts, text)) << text;
  EXPECT_FALSE(has(texts, "-->> setoption name Log value true")) << "logged before the log was open";
  remove_temp_directory(dir);
}

// A second engine in the same directory takes the next number. The start position and the
// start values give no report lines (only the large-page status); another position does, and "Log false" ends the log.
TEST(TextLog, NumberingSettingsAndClosing) {
  std::string dir = make_temp_directory();
  ASSERT_FALSE(dir.empty());
  run_engine("position startpos\nsetoption name Log value true\nquit\n", {}, dir);
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  run_engine("position fen " + fen + "\nsetoption name Log value true\nsetoption name Log value false\nisready\nquit\n",
             {}, dir);
  std::vector<std::string> defaults = log_lines(dir, 1), closed = log_lines(dir, 2);
  ASSERT_FALSE(defaults.empty());
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(setting_lines(defaults), std::vector<std::string>{LARGE_PAGES_NOT_ASKED});
  EXPECT_EQ(setting_lines(closed),
            (std::vector<std::string>{LARGE_PAGES_NOT_ASKED, "                Position set to position fen " + fen}));
  std::string text;
  ASSERT_TRUE(strip_stamp(closed.back(), &text));
  EXPECT_EQ(text, "-->> setoption name Log value false");
  remove_temp_directory(dir);
}

// A log that cannot be created is reported, and the engine goes on without one.
TEST(TextLog, UncreatableLogIsANotice) {
  struct Case {
    const char *option;
    const char *reply;
  };
  const Case cases[] = {
      {"Log", "info string Log file could not be created, error: No such file or directory (2)\n"},
      {"xLog", "info string HTML log file could not be created, error: No such file or directory (2)\n"},
  };
  for (const Case &c : cases) {
    std::string dir = make_temp_directory();
    ASSERT_FALSE(dir.empty());
    // The engine's working directory is gone before it starts: not even root can write there.
    std::vector<std::string> command = {"sh", "-c", "cd \"$0\" && rmdir \"$0\" && exec \"$@\"", dir};
    for (const std::string &word : run_prefix_words()) command.push_back(word);
    command.push_back(ZELVO_ENGINE_PATH);
    EngineRun run = run_program(command, std::string("setoption name ") + c.option + " value true\nisready\nquit\n");
    EXPECT_EQ(run.exit_status, 0) << c.option;
    EXPECT_EQ(run.output, std::string(c.reply) + "readyok\n") << c.option;
    rmdir(dir.c_str());
  }
}

// A child's log carries its process id after the number.
TEST(TextLog, ChildLogName) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  std::string dir = make_temp_directory();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  is_child = true;
  open_text_log();
  log_note("child note");
  close_text_log();
  is_child = false;
  ASSERT_EQ(chdir(saved), 0);
  std::vector<std::string> entries = directory_entries(dir);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::regex_match(entries[0], std::regex("uci_child\\.[A-Z][a-z][a-z]_[0-3][0-9]\\.1\\." +
                                                      std::to_string(getpid()) + "\\.txt")))
      << entries[0];
  EXPECT_NE(file_contents(dir + "/" + entries[0]).find("     child note\n"), std::string::npos);
  remove_temp_directory(dir);
}

// "Log true" while a log is open starts the next file and finishes the earlier one, which
// gets no further lines and holds no descriptor.
TEST(TextLog, ReopeningFinishesTheEarlierLog) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  std::string dir = make_temp_directory();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  size_t descriptors = directory_entries("/proc/self/fd").size();
  open_text_log();
  open_text_log();
  log_note("second log only");
  EXPECT_EQ(directory_entries("/proc/self/fd").size(), descriptors + 1);
  close_text_log();
  EXPECT_EQ(directory_entries("/proc/self/fd").size(), descriptors);
  ASSERT_EQ(chdir(saved), 0);
  std::vector<std::string> first = log_lines(dir, 1), second = log_lines(dir, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(first.size(), second.size() - 1);
  EXPECT_NE(second.back().find("     second log only"), std::string::npos) << second.back();
  remove_temp_directory(dir);
}
