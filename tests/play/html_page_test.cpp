// The HTML log of whole searches: the page a search writes, read back from a temporary
// directory and parsed by an HTML parser (tools/html_check.py).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/play/engine_session.h"

namespace {

std::string make_directory() {
  char name[] = "/tmp/zelvo_html_XXXXXX";
  return mkdtemp(name) ? name : "";
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

void remove_directory(const std::string& directory) {
  for (const std::string& name : entries(directory)) std::remove((directory + "/" + name).c_str());
  rmdir(directory.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string today() {
  char text[32];
  const time_t now = time(nullptr);
  struct tm local;
  strftime(text, sizeof text, "%b_%d", localtime_r(&now, &local));
  return text;
}

// An engine whose working directory (where the logs go) is `directory`.
std::unique_ptr<EngineSession> session_in(const std::string& directory) {
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(directory.c_str()) != 0) return nullptr;
  auto session = std::make_unique<EngineSession>();
  if (chdir(here) != 0) return nullptr;
  return session;
}

// Runs the commands, then one search to its best move; the engine's lines. The searches here end
// at a depth, not by the engine's clock, so the wait for their end only bounds a hang.
std::vector<std::string> search(const std::string& directory, const std::vector<std::string>& commands) {
  auto engine = session_in(directory);
  if (!engine || !engine->running()) return {};
  for (const std::string& c : commands) engine->send(c);
  std::vector<std::string> lines = engine->read_until("bestmove", SEARCH_HANG_MS * SLOW);
  EXPECT_EQ(engine->quit(), 0);
  return lines;
}

// The page's name made today (or, just after midnight, yesterday) with the given number.
std::string page_path(const std::string& directory, int number, const std::string& date_before) {
  for (const std::string& date : {date_before, today()}) {
    const std::string name = "log." + date + "." + std::to_string(number) + ".html";
    for (const std::string& entry : entries(directory))
      if (entry == name) return directory + "/" + name;
  }
  return "";
}

// The parser's verdict: "ok" or the faults it found.
std::string parse_page(const std::string& path) {
  const std::string command = std::string("python3 ") + ZELVO_SOURCE_DIR + "/tools/html_check.py " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "python3 could not be run";
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (starts_with(line, prefix)) found.push_back(line);
  return found;
}

// The last score line without its time and speed, which vary from run to run.
std::string search_result(const std::vector<std::string>& lines) {
  const std::string line = last_score_line(lines);
  return info_field(line, "depth") + " " + info_field(line, "score") + " " + info_field(line, "nodes") + " " +
         info_field(line, "pv");
}

int count_matches(const std::string& text, const std::regex& pattern) {
  return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

std::string engine_file_name() {
  const std::string path = ZELVO_ENGINE_PATH;
  return path.substr(path.find_last_of('/') + 1);
}

const std::regex LINE_ROW_WITH_DEPTH(
    "<font style=\"width:35px\">[0-9]+</font><font style=\"width:76px\">([+-][0-9]+\\.[0-9][0-9]|#-?[0-9]+)</font>"
    "<font style=\"width:76px\">[0-9]+:[0-9][0-9]</font>[^\n]*<br>\n");
const std::regex SAMPLE_ROW_WITH_DEPTH("<font style=\"width:207px\">[0-9]+</font>[^\n]*`\\(`[^\n]*`\\)[^\n]*<br>\n");

TEST(HtmlPage, SearchWritesAWholePage) {
  const std::string directory = make_directory();
  const std::string date = today();
  // One process: children would make the search differ from run to run.
  const std::vector<std::string> search_commands = {"setoption name Max CPUs value 1", "position startpos moves e2e4",
                                                    "go depth 12"};
  std::vector<std::string> with_log = {"setoption name xLog value true"};
  with_log.insert(with_log.end(), search_commands.begin(), search_commands.end());
  const std::vector<std::string> logged = search(directory, with_log);
  ASSERT_FALSE(logged.empty());
  const std::string path = page_path(directory, 1, date);
  ASSERT_NE(path, "") << "no log.<date>.1.html";
  const std::string page = read_file(path);

  EXPECT_EQ(page.rfind("<HTML><HEAD><TITLE>Zelvo " + engine_file_name() + ", ", 0), 0u) << page.substr(0, 80);
  EXPECT_NE(page.find("charset=windows-1252"), std::string::npos);
  EXPECT_NE(page.find("</HEAD>\n<BODY style=\"font-family:Chess Alpha 2;font-size:18px\">\n"), std::string::npos);
  EXPECT_NE(page.find(" processors, "), std::string::npos);
  // The start position's rank 8 (Black to move: the plain border), then its FEN.
  EXPECT_NE(page.find("[zzzzzzzz]<br>\n\x2a\xe4\xe3\xe0\xe7\xe8\xe1\xe2\xe5\\'<font style=\"font-family:Times New "
                      "Roman;font-size:15px\">rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -</font><br>\n"),
            std::string::npos);
  EXPECT_NE(page.find("<font style=\"font-size:16px\"><font style=\"width:40px\">1.</font>"
                      "<font style=\"width:66px\">e4</font></font><br>\n{ABCDEFGH}"),
            std::string::npos);
  EXPECT_GE(count_matches(page, LINE_ROW_WITH_DEPTH), 1) << page;
  // Black's first move of a line is numbered with an empty White move before it.
  EXPECT_NE(page.find("</font>1.>`"), std::string::npos);
  const std::string end = "</font>\n\n</BODY></HTML>\n";
  ASSERT_GE(page.size(), end.size());
  EXPECT_EQ(page.substr(page.size() - end.size()), end);
  EXPECT_EQ(parse_page(path), "ok");

  // The log changes nothing in the search.
  const std::vector<std::string> plain = search(directory, search_commands);
  EXPECT_EQ(search_result(plain), search_result(logged));

  // The next engine takes the next number, and so does a second opening, which ends the first
  // page; "Log value false" ends the page it left open.
  auto engine = session_in(directory);
  ASSERT_TRUE(engine && engine->running());
  engine->send("setoption name xLog value true");
  engine->send("setoption name xLog value true");
  engine->send("setoption name Log value false");
  EXPECT_TRUE(engine->sync());
  for (int number : {2, 3}) {
    const std::string path = page_path(directory, number, date);
    ASSERT_NE(path, "") << number;
    EXPECT_EQ(parse_page(path), "ok") << number;
  }
  EXPECT_EQ(engine->quit(), 0);
  EXPECT_EQ(entries(directory).size(), 3u);
  remove_directory(directory);
}

// In the kelm dialect the deep iterations add sample rows to the page, while the sample lines
// on standard output stay what they are without the log.
TEST(HtmlPage, KelmSampleRows) {
  const std::string directory = make_directory();
  const std::string date = today();
  const std::vector<std::string> search_commands = {"setoption name Max CPUs value 1",
                                                    "position fen 8/8/2p3p1/R1b1p1r1/2kp4/5RB1/PPP1KPP1/6r1 b - -",
                                                    "go depth 13"};
  std::vector<std::string> with_log = {"kelm", "setoption name xLog value true"};
  with_log.insert(with_log.end(), search_commands.begin(), search_commands.end());
  std::vector<std::string> without_log = {"kelm"};
  without_log.insert(without_log.end(), search_commands.begin(), search_commands.end());

  const std::vector<std::string> logged = search(directory, with_log);
  const std::vector<std::string> plain = search(directory, without_log);
  const std::vector<std::string> samples = lines_starting(logged, "info sample ");
  EXPECT_GE(samples.size(), 20u);
  EXPECT_EQ(samples, lines_starting(plain, "info sample "));
  EXPECT_EQ(search_result(plain), search_result(logged));

  const std::string path = page_path(directory, 1, date);
  ASSERT_NE(path, "");
  const std::string page = read_file(path);
  EXPECT_GE(count_matches(page, SAMPLE_ROW_WITH_DEPTH), 1) << page;
  EXPECT_EQ(parse_page(path), "ok");
  remove_directory(directory);
}

// An analysis of a minute, stopped by the GUI, still ends its page properly.
TEST(LongHtmlPage, AnalysisOfAMinute) {
  const std::string directory = make_directory();
  const std::string date = today();
  auto engine = session_in(directory);
  ASSERT_TRUE(engine && engine->running());
  engine->send("kelm");
  engine->send("setoption name xLog value true");
  engine->send("position startpos moves d2d4 g8f6 c2c4 e7e6");
  engine->send("go infinite");
  std::this_thread::sleep_for(std::chrono::seconds(60));
  engine->send("stop");
  EXPECT_FALSE(engine->read_until("bestmove", 10000).empty());
  EXPECT_EQ(engine->quit(), 0);
  const std::string path = page_path(directory, 1, date);
  ASSERT_NE(path, "");
  const std::string page = read_file(path);
  // Each depth shows its number once (in a line row or a sample row); every line gets a row.
  EXPECT_GE(count_matches(page, LINE_ROW_WITH_DEPTH) + count_matches(page, SAMPLE_ROW_WITH_DEPTH), 5);
  EXPECT_GE(count_matches(page, std::regex("<font style=\"width:35px\">[0-9]*</font>")), 10);
  EXPECT_EQ(parse_page(path), "ok");
  remove_directory(directory);
}

// Quit in the middle of a search still closes every element of the page.
TEST(HtmlPage, QuitDuringSearchClosesThePage) {
  const std::string directory = make_directory();
  const std::string date = today();
  auto engine = session_in(directory);
  ASSERT_TRUE(engine && engine->running());
  engine->send("setoption name xLog value true");
  engine->send("go infinite");
  engine->read_until("info depth 5", 60000);
  EXPECT_EQ(engine->quit(), 0);
  const std::string path = page_path(directory, 1, date);
  ASSERT_NE(path, "");
  EXPECT_EQ(parse_page(path), "ok");
  remove_directory(directory);
}

}  // namespace
