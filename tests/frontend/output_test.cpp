// The writers: which lines reach standard output, and how the text log looks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <string>
#include <unistd.h>

#include "frontend/globals.h"
#include "frontend/html_log.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "search/go.h"

namespace {
// Standard output of this process redirected into a pipe while a writer runs.
std::string capture_stdout(void (*write_lines)()) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "(no pipe)";
  int saved = dup(1);
  dup2(pipe_ends[1], 1);
  write_lines();
  dup2(saved, 1);
  close(saved);
  close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)got);
  close(pipe_ends[0]);
  return text;
}

std::string read_whole(FILE *file) {
  std::string text;
  rewind(file);
  int c;
  while ((c = fgetc(file)) != EOF) text += (char)c;
  return text;
}

void write_one_of_each() {
  send_line("bestmove e2e4");
  send_info_string("hello %d", 7);
  send_line_always("readyok");
  log_note("a note");
}

void reset_gates() {
  goe_mode = false;
  slave_count = 0;
  is_child = false;
}
}  // namespace

TEST(Writers, GatesDecideWhatReachesStandardOutput) {
  struct Case {
    const char *what;
    bool goe, child;
    int slaves;
    const char *stdout_text;
  };
  const Case cases[] = {
      {"ordinary", false, false, 0, "bestmove e2e4\ninfo string hello 7\nreadyok\n"},
      {"auto-play", true, false, 0, "readyok\n"},
      {"slave search", false, false, 3, "readyok\n"},
      {"child process", false, true, 0, ""},
      {"child in auto-play", true, true, 2, ""},
  };
  for (const Case &c : cases) {
    reset_gates();
    goe_mode = c.goe;
    is_child = c.child;
    slave_count = c.slaves;
    text_log = tmpfile();
    ASSERT_NE(text_log, nullptr);
    EXPECT_EQ(capture_stdout(write_one_of_each), c.stdout_text) << c.what;
    // Whatever the gates say, the log records every line with its mark.
    std::string log = read_whole(text_log);
    EXPECT_NE(log.find("<<-- bestmove e2e4\n"), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("          hello 7\n"), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("     !!!! readyok\n"), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("     a note\n"), std::string::npos) << c.what << "\n" << log;
    fclose(text_log);
    text_log = nullptr;
  }
  reset_gates();
}

TEST(Writers, WithoutTextLogOnlyStandardOutputIsWritten) {
  reset_gates();
  text_log = nullptr;
  EXPECT_EQ(capture_stdout([] {
              log_line("nothing %d", 1);
              log_note("nothing either");
              send_line("uciok");
            }),
            "uciok\n");
}

TEST(Writers, LogLinesCarryTheSecondOnlyWhenItChanges) {
  reset_gates();
  text_log = tmpfile();
  ASSERT_NE(text_log, nullptr);
  last_log_second = 0;
  log_open_ticks = tick_count();
  log_line("-->> %s", "uci");                       // second 0: no number
  log_line("text ending in a line feed\n");        // that one line end is dropped
  log_line("\n");                                   // a lone line end is kept
  log_open_ticks = tick_count() - 3500;             // as if opened 3.5 s ago
  log_line("later");
  log_line("same second");
  log_open_ticks = tick_count() - 12345000;
  log_line("much later");
  std::string expected =
      "      -->> uci\n"
      "      text ending in a line feed\n"
      "      \n\n"
      "   3  later\n"
      "      same second\n"
      "12345  much later\n";
  EXPECT_EQ(read_whole(text_log), expected);
  fclose(text_log);
  text_log = nullptr;
}

TEST(Writers, OverlongTextsAreCutToTheirBuffers) {
  reset_gates();
  text_log = tmpfile();
  ASSERT_NE(text_log, nullptr);
  std::string huge(20000, 'z');
  std::string out = capture_stdout([] {
    std::string text(20000, 'z');
    send_line("%s", text.c_str());
  });
  EXPECT_EQ(out, std::string(GUI_LINE_CHARS, 'z') + "\n");
  log_line("-->> %s", huge.c_str());
  std::string log = read_whole(text_log);
  // The stdout line logged with its mark, then the input line cut to the log's line size.
  size_t second = log.find('\n') + 1;
  EXPECT_EQ(log.substr(second), "      -->> " + std::string(LOG_LINE_CHARS - 5, 'z') + "\n");
  fclose(text_log);
  text_log = nullptr;
}

// A log on a device that is always full: the failure shows at the flush after a line, inside a
// write that fills the stream's buffer, or only when the file is closed. Each way the log is
// closed with one info string that gives the system's reason; the writers after it find no log
// and say nothing more.
TEST(Writers, ALogThatCannotBeWrittenIsClosedWithOneMessage) {
  struct Case {
    const char *what;
    FILE **log;
    size_t buffer;  // the stream's buffer size, 0 for the default
    void (*write)();
  };
  const Case cases[] = {
      {"a text log line, at its flush", &text_log, 0, [] { log_note("a note"); }},
      {"a text log line longer than the buffer", &text_log, 64, [] { log_note("%s", std::string(200, 'x').c_str()); }},
      {"an HTML row longer than the buffer", &html_log, 64, [] { write_html_sample_row("line", "+0.25", " ", "more"); }},
      {"the end of the HTML page, at the close", &html_log, 0, [] { close_html_log(); }},
  };
  reset_gates();
  const std::regex one_message("info string [^\n]*could not be written[^\n]*No space left on device[^\n]*\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FILE *full = fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    if (c.buffer) setvbuf(full, nullptr, _IOFBF, c.buffer);
    *c.log = full;
    const std::string out = capture_stdout(c.write) + capture_stdout(c.write);
    EXPECT_TRUE(std::regex_match(out, one_message)) << out;
    EXPECT_EQ(*c.log, nullptr);
    if (*c.log) fclose(*c.log);
    *c.log = nullptr;
  }
}
