// The line reader on standard input: pieces of long lines, the end of input, polling.
#include <gtest/gtest.h>

#include <fcntl.h>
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

std::vector<std::string> read_pieces_until_end(int max_chars) {
  std::vector<std::string> pieces;
  std::vector<char> text((size_t)max_chars + 1);
  for (int i = 0; i < 1000; i++) {
    int length = read_input_line(text.data(), max_chars);
    if (length < 0) break;
    EXPECT_EQ((size_t)length, std::string(text.data()).size());
    pieces.emplace_back(text.data());
  }
  return pieces;
}
}  // namespace

TEST(InputReader, SplitsLinesAndLongLinesIntoPieces) {
  struct Case {
    const char *what;
    std::string input;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"plain lines", "uci\nisready\n", {"uci", "isready"}},
      {"empty lines", "\n\n", {"", ""}},
      {"last line without line end", "go\nquit", {"go", "quit"}},
      {"carriage return stays for the caller", "isready\r\n", {"isready\r"}},
      {"exactly the piece size", std::string(8191, 'a') + "\nb\n", {std::string(8191, 'a'), "", "b"}},
      {"one over the piece size", std::string(8192, 'a') + "\n", {std::string(8191, 'a'), "a"}},
      {"far longer than the buffer", std::string(100000, 'x') + "\nisready\n",
       {std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'),
        std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'),
        std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'), std::string(8191, 'x'),
        std::string(100000 - 12 * 8191, 'x'), "isready"}},
      {"nothing at all", "", {}},
  };
  for (const Case &c : cases) {
    int writer = redirect_stdin_to_pipe();
    ASSERT_GE(writer, 0);
    // Feed from a child so that inputs larger than the pipe cannot block the test.
    pid_t pid = fork();
    if (pid == 0) {
      write_all(writer, c.input);
      _exit(0);
    }
    close(writer);
    EXPECT_EQ(read_pieces_until_end(8191), c.pieces) << c.what;
    waitpid(pid, nullptr, 0);
  }
}

TEST(InputReader, PollReportsOnlyCompleteLines) {
  int writer = redirect_stdin_to_pipe();
  ASSERT_GE(writer, 0);
  char text[8192];
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);
  write_all(writer, "isre");
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);  // half a line must not make the search wait
  write_all(writer, "ady\nstop\n");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);
  EXPECT_EQ(read_input_line(text, 8191), 7);
  EXPECT_STREQ(text, "isready");
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);  // the second line came with the first read
  EXPECT_EQ(read_input_line(text, 8191), 4);
  EXPECT_EQ(poll_stdin(8191), INPUT_NONE);
  close(writer);
  EXPECT_EQ(poll_stdin(8191), INPUT_READY);  // the end of input must be handled too
  EXPECT_EQ(read_input_line(text, 8191), -1);
}
