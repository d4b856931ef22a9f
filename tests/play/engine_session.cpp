#include "engine_session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

EngineSession::EngineSession(const std::string& shell_setup) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  signal(SIGPIPE, SIG_IGN);
  const std::string command = shell_setup + " exec " + ZELVO_RUN_PREFIX + " " + ZELVO_ENGINE_PATH;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // One process: children would make the searches differ from run to run.
    setenv("ZELVO_TEST_PROCESSORS", "1", 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
}

EngineSession::~EngineSession() {
  if (pid_ > 0) quit();
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
}

void EngineSession::send(const std::string& line) {
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += (size_t)n;
  }
}

bool EngineSession::read_line(std::string& line, int timeout_ms) {
  const auto start = Clock::now();
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const long left = timeout_ms - ms_since(start);
    if (left <= 0) return false;
    pollfd p{from_engine_, POLLIN, 0};
    if (poll(&p, 1, (int)left) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(from_engine_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, (size_t)n);
  }
}

std::vector<std::string> EngineSession::read_until(const std::string& prefix, int timeout_ms) {
  std::vector<std::string> lines;
  const auto start = Clock::now();
  std::string line;
  while (read_line(line, (int)std::max(1L, timeout_ms - ms_since(start)))) {
    lines.push_back(line);
    if (starts_with(line, prefix)) return lines;
    if (ms_since(start) > timeout_ms) break;
  }
  lines.clear();
  return lines;
}

std::vector<std::string> EngineSession::read_for(int ms) {
  std::vector<std::string> lines;
  const auto start = Clock::now();
  std::string line;
  while (ms_since(start) < ms && read_line(line, (int)std::max(1L, ms - ms_since(start)))) lines.push_back(line);
  return lines;
}

bool EngineSession::sync(int timeout_ms) {
  send("isready");
  return !read_until("readyok", timeout_ms).empty();
}

int EngineSession::quit() {
  if (pid_ <= 0) return -1;
  send("quit");
  int status = 0;
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

int EngineSession::close_input(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (to_engine_ >= 0) close(to_engine_);
  to_engine_ = -1;
  const auto start = Clock::now();
  int status = 0;
  for (;;) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (ms_since(start) > timeout_ms) break;
    // Output the engine still writes must not fill the pipe and hold it up.
    std::string line;
    read_line(line, 10);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool has_control_character(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string info_field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    if (word != key) continue;
    std::string value;
    in >> value;
    if (key == "score") {
      std::string number;
      in >> number;
      value += " " + number;
    }
    return value;
  }
  return "";
}

std::string last_score_line(const std::vector<std::string>& lines) {
  std::string found;
  for (const std::string& line : lines)
    if (starts_with(line, "info") && line.find(" score ") != std::string::npos) found = line;
  return found;
}

void start_engine(EngineSession& e) {
  ASSERT_TRUE(e.running());
  e.send("uci");
  ASSERT_FALSE(e.read_until("uciok", 10000 * SLOW).empty());
  e.send("setoption name Hash value 16");
  e.send("ucinewgame");
  ASSERT_TRUE(e.sync(10000 * SLOW));
}
