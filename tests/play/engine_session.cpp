/*
 * Runs the engine as a child process over two pipes and lets tests trade lines with it under
 * timeouts. Text sent goes through a nonblocking write end while the engine's output is drained
 * into pending_, so neither side stalls on a full pipe; read_line, read_until and read_for all
 * take lines from that buffer. quit and close_input end the process through wait_for_end, which
 * kills it once its limit passes. StallMeter measures how long this process was kept off a
 * processor, and the free helpers pick fields out of UCI info lines.
 */
#include "engine_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

EngineSession::EngineSession(const std::string& shell_setup) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  // With SIGPIPE ignored, a write to an engine that has exited fails with an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  // exec makes the shell replace itself, so pid_ is the engine's own process and waitpid and kill
  // reach it.
  const std::string command = shell_setup + " exec " + ZELVO_RUN_PREFIX + " " + ZELVO_ENGINE_PATH;
  pid_ = fork();
  if (pid_ == 0) {
    // The child closes every original pipe end, so the engine sees end of input once the parent
    // closes to_engine_.
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // One process: children would make the searches differ from run to run.
    setenv("ZELVO_TEST_PROCESSORS", "1", 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    // 127 is the status a shell gives for a command it cannot run; _exit skips the copied parent's
    // exit handlers.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
  // Only the write end is nonblocking; reads always wait through poll first.
  fcntl(to_engine_, F_SETFL, fcntl(to_engine_, F_GETFL) | O_NONBLOCK);
}

EngineSession::~EngineSession() {
  if (pid_ > 0) quit();
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
}

void EngineSession::send(const std::string& line) {
  if (to_engine_ < 0) return;
  const std::string text = line + "\n";
  size_t done = 0;
  int output = from_engine_;  // -1 once the engine has closed it
  while (done < text.size()) {
    pollfd p[2] = {{to_engine_, POLLOUT, 0}, {output, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents & POLLIN) take_output();
    else if (p[1].revents) output = -1;
    // POLLERR lets the write run and report the failure, which ends the loop through n <= 0.
    if (!(p[0].revents & (POLLOUT | POLLERR))) continue;
    // The end is not blocking: only what fits now is written, and the output is read again.
    const ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return;
    done += (size_t)n;
  }
}

// Adds what the engine has written to the lines not yet read.
void EngineSession::take_output() {
  char buffer[4096];
  const ssize_t n = read(from_engine_, buffer, sizeof buffer);
  if (n > 0) pending_.append(buffer, (size_t)n);
}

bool EngineSession::read_line(std::string& line, int timeout_ms) {
  const auto start = Clock::now();
  for (;;) {
    // Lines already buffered return without waiting; text after the last newline stays pending.
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    // Past the time, one look whether more has come.
    const long left = std::max(0L, timeout_ms - ms_since(start));
    pollfd p{from_engine_, POLLIN, 0};
    if (poll(&p, 1, (int)left) <= 0) return false;
    const size_t before = pending_.size();
    take_output();
    // Readable but nothing read means the engine closed its output, so an unfinished last line is
    // never returned.
    if (pending_.size() == before) return false;
  }
}

std::vector<std::string> EngineSession::read_until(const std::string& prefix, int timeout_ms) {
  std::vector<std::string> lines;
  const auto start = Clock::now();
  std::string line;
  // Each read gets only what is left of the whole timeout, not the full amount again.
  while (read_line(line, (int)std::max(0L, timeout_ms - ms_since(start)))) {
    lines.push_back(line);
    if (starts_with(line, prefix)) return lines;
  }
  // Lines read before a timeout are dropped, so an empty result means the prefix never came.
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
  // A safety limit only: an engine that is not held up ends at once.
  return wait_for_end(30000 * SLOW);
}

int EngineSession::close_input(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (to_engine_ >= 0) close(to_engine_);
  to_engine_ = -1;
  return wait_for_end(timeout_ms);
}

int EngineSession::wait_for_end(int timeout_ms) {
  const auto start = Clock::now();
  int status = 0;
  for (;;) {
    // Exit by signal reports -1, like a kill.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (ms_since(start) > timeout_ms) break;
    // Output the engine still writes must not fill the pipe and hold it up.
    std::string line;
    // Besides draining output, this paces the loop at about 10 ms.
    read_line(line, 10);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

StallMeter::StallMeter() : thread_([this] { run(); }) {}

StallMeter::~StallMeter() {
  done_ = true;
  thread_.join();
}

void StallMeter::run() {
  constexpr long NAP_US = 1000;
  // A few milliseconds late is the ordinary wake-up of a thread, and no hold-up.
  constexpr long JITTER_US = 4000;
  auto last = Clock::now();
  while (!done_) {
    std::this_thread::sleep_for(std::chrono::microseconds(NAP_US));
    const auto now = Clock::now();
    // A nap that takes 9000 us is 8000 us late and counted; one that takes 4500 us is 3500 late
    // and ignored.
    const long late = (long)std::chrono::duration_cast<std::chrono::microseconds>(now - last).count() - NAP_US;
    if (late > JITTER_US) stalled_us_ += late;
    last = now;
  }
}

long ready_wait_ms(int pid) {
  // The second number is the time spent waiting on a run queue, in nanoseconds.
  std::ifstream stats("/proc/" + std::to_string(pid) + "/schedstat");
  long long running_ns = 0, waiting_ns = 0;
  // A missing or unreadable file gives 0.
  return stats >> running_ns >> waiting_ns ? (long)(waiting_ns / 1000000) : 0;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool has_control_character(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The key is matched as a whole word, first occurrence only; "score" takes two words, such as "cp
// 25" or "mate 3", and a missing key gives "".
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
  // A failed assertion here returns only from this function; the calling test goes on.
  ASSERT_TRUE(e.running());
  e.send("uci");
  ASSERT_FALSE(e.read_until("uciok", 10000 * SLOW).empty());
  e.send("setoption name Hash value 16");
  e.send("ucinewgame");
  ASSERT_TRUE(e.sync(10000 * SLOW));
}
