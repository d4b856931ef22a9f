// The line reader on standard input: line ends, lines too long, the end of input, polling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"

namespace {
// Makes fd 0 the read end of a fresh pipe; returns the write end.
int redirect_stdin_to_pipe() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  dup2(ends[0], 0);
  close(ends[0]);
  reset_input_reader();
  return ends[1];
}

void write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    ASSERT_GT(n, 0);
    done += (size_t)n;
  }
}

// The lines read until the input ends; the start of a line that was cut carries " [cut]".
std::vector<std::string> read_lines_until_end(int max_chars) {
  std::vector<std::string> lines;
  std::vector<char> text((size_t)max_chars + 1);
  for (int i = 0; i < 1000; i++) {
    bool cut = false;
    int length = read_input_line(text.data(), max_chars, &cut);
    if (length < 0) break;
    EXPECT_EQ((size_t)length, std::string(text.data()).size());
    lines.push_back(std::string(text.data()) + (cut ? " [cut]" : ""));
  }
  return lines;
}

std::vector<std::string> read_input(const std::string &input, int max_chars) {
  int writer = redirect_stdin_to_pipe();
  EXPECT_GE(writer, 0);
  // Feed from a child so that inputs larger than the pipe cannot block the test.
  pid_t pid = fork();
  if (pid == 0) {
    write_all(writer, input);
    _exit(0);
  }
  close(writer);
  std::vector<std::string> lines = read_lines_until_end(max_chars);
  waitpid(pid, nullptr, 0);
  return lines;
}
}  // namespace

TEST(InputReader, SplitsLinesAtEveryLineEnd) {
  struct Case {
    const char *what;
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"plain lines", "uci\nisready\n", {"uci", "isready"}},
      {"empty lines", "\n\n", {"", ""}},
      {"last line without line end", "go\nquit", {"go", "quit"}},
      {"carriage return and line feed", "isready\r\nstop\r\n", {"isready", "stop"}},
      {"lone carriage returns", "isready\rstop\r", {"isready", "stop"}},
      {"a carriage return inside a line", "setoption name Hash File value x\rbestmove a1a1\n",
       {"setoption name Hash File value x", "bestmove a1a1"}},
      {"an empty line between CR LF pairs", "a\r\n\r\nb\n", {"a", "", "b"}},
      {"line feed then carriage return", "a\n\rb\n", {"a", "", "b"}},
      {"nothing at all", "", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(read_input(c.input, 8191), c.lines) << c.what;
}

TEST(InputReader, LongerLinesAreCutNeverSplit) {
  struct Case {
    const char *what;
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string longest(8191, 'a');
  const Case cases[] = {
      {"exactly the longest line", longest + "\nb\n", {longest, "b"}},
      {"the longest line before CR LF", longest + "\r\nb\n", {longest, "b"}},
      {"one character more", longest + "a\nb\n", {longest + " [cut]", "b"}},
      {"a tail that reads like a command", longest + "quit\nisready\n", {longest + " [cut]", "isready"}},
      {"far longer than the buffer", std::string(600000, 'x') + "\rgo\n",
       {std::string(8191, 'x') + " [cut]", "go"}},
      {"a long line at the end of input", std::string(10000, 'x'), {std::string(8191, 'x') + " [cut]"}},
  };
  for (const Case &c : cases) EXPECT_EQ(read_input(c.input, 8191), c.lines) << c.what;
}

TEST(InputReader, PollReportsOnlyCompleteLines) {
  int writer = redirect_stdin_to_pipe();
  ASSERT_GE(writer, 0);
  char text[8192];
  bool cut = false;
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);
  write_all(writer, "isre");
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);  // half a line must not make the search wait
  write_all(writer, "ady\nstop\n");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);
  EXPECT_EQ(read_input_line(text, 8191, &cut), 7);
  EXPECT_STREQ(text, "isready");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);  // the second line came with the first read
  EXPECT_EQ(read_input_line(text, 8191, &cut), 4);
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);

  // A carriage return ends its line at once; the line feed that comes later is no empty line.
  write_all(writer, "isready\r");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);
  EXPECT_EQ(read_input_line(text, 8191, &cut), 7);
  write_all(writer, "\n");
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);

  // The start of a line too long is taken; the rest of it never makes a line of its own.
  write_all(writer, std::string(9000, 'x'));
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);
  EXPECT_EQ(read_input_line(text, 8191, &cut), 8191);
  EXPECT_TRUE(cut);
  write_all(writer, std::string(9000, 'x') + "isready");
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);
  write_all(writer, "\nstop\n");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);
  EXPECT_EQ(read_input_line(text, 8191, &cut), 4);
  EXPECT_FALSE(cut);
  EXPECT_STREQ(text, "stop");

  close(writer);
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);  // the end of input must be handled too
  EXPECT_EQ(read_input_line(text, 8191, &cut), -1);
}
