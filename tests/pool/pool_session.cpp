/*
 * Starts one engine process per PoolSession and talks to it over two pipes. The constructor forks;
 * the child wires the pipes to its standard input and output, resets signals and environment, runs
 * `setup.prepare` and execs the run prefix's words, the engine path and the arguments. The parent
 * writes command lines with `send` and takes the replies line by line from the `pending_` buffer
 * through `read_line`, `read_until` and `sync`. `quit` and `kill_hard` end the process through
 * `reap`, bounded by HANG_MS. The free functions read other processes through /proc, list shared
 * memory names in /dev/shm, and give tests file, directory and line helpers.
 */
#include "tests/pool/pool_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// The steady clock keeps the deadlines below unaffected by changes to the wall clock.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

PoolSession::PoolSession(const SessionSetup& setup) {
  int in[2], out[2];
  // On failure the session is left with `pid_` and both descriptors at -1, so `send` does nothing,
  // `read_line` returns false and the destructor skips `quit`.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  // Set before the fork, so the child inherits it and exec keeps it ignored; a write to an ended
  // engine then fails with an error instead of killing this program.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words;
  std::istringstream prefix(ZELVO_RUN_PREFIX);
  // A prefix of only spaces gives no words, so the engine path becomes argv[0].
  for (std::string w; prefix >> w;) words.push_back(w);
  words.push_back(ZELVO_ENGINE_PATH);
  for (const std::string& a : setup.arguments) words.push_back(a);
  // A failed fork leaves `pid_` at -1; the code below then still closes the child's pipe ends, and
  // the destructor will not try to quit.
  pid_ = fork();
  if (pid_ == 0) {
    // The duplicates on 0 and 1 do not carry O_CLOEXEC, so they survive exec while the original
    // pipe ends close there.
    dup2(in[0], 0);
    dup2(out[1], 1);
    // One process unless the test asks for a pool: children are not what every test is about,
    // and each one lengthens a start on a busy machine.
    setenv("ZELVO_TEST_PROCESSORS", "1", 0);
    // The termination signals the tests send act as they do for an engine a GUI starts, whatever
    // this program inherited: a shell starts a background job with SIGINT ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals are inherited through fork and exec; an empty mask lets the signals above
    // reach the engine.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Applied after the default above with overwrite on, so a test's own ZELVO_TEST_PROCESSORS
    // wins.
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    // 126 tells a failed prepare apart from 127, a failed exec; _exit skips this program's exit
    // handlers and its copied stdio buffers.
    if (setup.prepare && !setup.prepare()) _exit(126);
    std::vector<char*> argv;
    // The pointers point into `words`, which lives until exec.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // Without these closes the engine's exit would never show as end of file on `from_engine_`.
  close(in[0]);
  close(out[1]);
  to_engine_ = in[1];
  from_engine_ = out[0];
}

PoolSession::~PoolSession() {
  // Only a started engine that has not yet been reaped.
  if (pid_ > 0) quit();
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
}

void PoolSession::send(const std::string& line) {
  std::string text = line + "\n";
  // A failure, such as EPIPE from an ended engine, is dropped; replies then just do not come.
  if (to_engine_ >= 0 && write(to_engine_, text.data(), text.size()) < 0) return;
}

bool PoolSession::read_line(std::string& line, int timeout_ms) {
  // One deadline for the whole call, not one per read.
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Buffered text is served first; an unterminated tail stays in `pending_` for the next call.
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    if (from_engine_ < 0) return false;
    // Past the time, one look whether more has come: a line that came in time is still taken
    // when this program was held up past the time (stopped, or on a busy machine).
    const long long left = std::max(0LL, deadline - now_ms());
    pollfd request = {from_engine_, POLLIN, 0};
    const int ready = poll(&request, 1, (int)left);
    // Poll returning 0 with time left, or an interrupted poll (negative), loops and recomputes the
    // time left.
    if (ready == 0 && left == 0) return false;
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t got = read(from_engine_, buffer, sizeof buffer);
    // End of file or a read error ends it; text already buffered stays in `pending_`.
    if (got <= 0) return false;
    pending_.append(buffer, (size_t)got);
  }
}

std::vector<std::string> PoolSession::read_until(const std::string& prefix, int timeout_ms) {
  std::vector<std::string> lines;
  const long long deadline = now_ms() + timeout_ms;
  std::string line;
  // Each line gets only what is left of the shared deadline; once it has passed, 0 lets
  // `read_line` take only data already waiting.
  while (read_line(line, (int)std::max(0LL, deadline - now_ms()))) {
    lines.push_back(line);
    if (starts_with(line, prefix)) break;
  }
  return lines;
}

bool PoolSession::sync(int timeout_ms) {
  send("isready");
  std::vector<std::string> lines = read_until("readyok", timeout_ms);
  // Only an exact "readyok" counts; a longer line with that prefix stops `read_until` but fails
  // here.
  return !lines.empty() && lines.back() == "readyok";
}

// Reaps the engine once it has ended, up to the hang bound; an engine still running then is
// killed. Its wait status, or -1 when it had to be killed.
int PoolSession::reap() {
  int status = 0;
  const long long deadline = now_ms() + HANG_MS;
  int result = 0;
  // Polls with WNOHANG every 5 ms, so a quick exit is reaped at once.
  while ((result = waitpid(pid_, &status, WNOHANG)) == 0 && now_ms() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (result == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    status = -1;
  }
  // Later `quit`, `kill_hard` and the destructor then see no process and do nothing.
  pid_ = -1;
  return status;
}

int PoolSession::quit() {
  if (pid_ <= 0) return -1;
  send("quit");
  const int status = reap();
  // Death by a signal, or a forced kill, gives -1; a normal exit gives its code, for example 0.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool PoolSession::kill_hard(int signal_number) {
  if (pid_ <= 0) return false;
  kill(pid_, signal_number);
  return reap() != -1;
}

// `rfind` from position 0 can only match at the start, so the text is not searched further.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool contains_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// True when the prefix holds any character other than a space.
bool emulated_build() { return std::string(ZELVO_RUN_PREFIX).find_first_not_of(' ') != std::string::npos; }

namespace {
// Fields of /proc/<pid>/stat after the command name: state, parent id, ..., nice (the 17th).
std::vector<std::string> stat_fields(int pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself hold spaces or ')', so the last ')' is used; +2
  // skips ") ". Index 0 is then the state, 1 the parent id, 11 and 12 user and system time, 16
  // nice.
  size_t close = text.rfind(')');
  // A vanished process gives empty text and so no fields.
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}
}  // namespace

std::vector<int> child_processes(int pid) {
  std::vector<int> children;
  DIR* dir = opendir("/proc");
  if (!dir) return children;
  while (dirent* e = readdir(dir)) {
    int candidate = atoi(e->d_name);
    // Names such as "self" or "." give 0 from atoi and are skipped.
    if (candidate <= 0) continue;
    std::vector<std::string> f = stat_fields(candidate);
    // A process gone between readdir and the read gives no fields and is skipped.
    if (f.size() > 1 && f[0] != "Z" && atoi(f[1].c_str()) == pid) children.push_back(candidate);
  }
  closedir(dir);
  std::sort(children.begin(), children.end());
  return children;
}

std::vector<std::string> command_line(int pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> words;
  size_t start = 0;
  // Each word ends in a NUL; text after the last NUL is not taken.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == 0) {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return words;
}

bool process_alive(int pid) {
  std::vector<std::string> f = stat_fields(pid);
  return !f.empty() && f[0] != "Z" && f[0] != "X";
}

int nice_value(int pid) {
  std::vector<std::string> f = stat_fields(pid);
  // -100 lies outside the nice range -20 to 19, so it marks a gone process.
  return f.size() > 16 ? atoi(f[16].c_str()) : -100;
}

char process_state(int pid) {
  std::vector<std::string> f = stat_fields(pid);
  return f.empty() ? 0 : f[0][0];
}

long cpu_ticks(int pid) {
  std::vector<std::string> f = stat_fields(pid);
  return f.size() > 12 ? atol(f[11].c_str()) + atol(f[12].c_str()) : -1;
}

std::string process_name(int pid) {
  std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

long long file_size(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? (long long)s.st_size : -1;
}

int file_mode(const std::string& path) {
  struct stat s;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
  return stat(path.c_str(), &s) == 0 ? (int)(s.st_mode & 07777) : -1;
}

std::vector<std::string> segments_of(int pid) {
  std::vector<std::string> names;
  DIR* dir = opendir("/dev/shm");
  if (!dir) return names;
  const std::string pid_text = std::to_string(pid);
  const std::string sync = "ZelvoSync1" + pid_text, load = "ZelvoLoad" + pid_text;
  const std::string exchange_end = "_" + pid_text;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // With pid 42, "ZelvoEx3_42" matches but "ZelvoEx3_142" does not: the end compared is "_42".
    // The size check requires something before the end.
    bool is_exchange = starts_with(name, "ZelvoEx") && name.size() > exchange_end.size() &&
                       name.compare(name.size() - exchange_end.size(), exchange_end.size(), exchange_end) == 0;
    if (name == sync || name == load || is_exchange) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    // A last look after the time: this program may have been held up past it while waiting.
    if (now_ms() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string make_temp_dir() {
  std::string pattern = "/tmp/zelvo_pool_XXXXXX";
  char* made = mkdtemp(pattern.data());
  // mkdtemp fills in the X's in `pattern` itself; an empty string means failure, which tests
  // check.
  return made ? made : "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A missing file gives an empty string, which `stat_fields` and `process_name` treat as a gone
  // process.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newlines; a final newline adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> child_input(const std::string& dir, int generation, int index) {
  // Generation 1, index 0 reads dir/child.1.0.txt.
  return split_lines(read_file(dir + "/child." + std::to_string(generation) + "." + std::to_string(index) + ".txt"));
}

int count_lines(const std::vector<std::string>& lines, const std::string& prefix) {
  return (int)std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return starts_with(l, prefix); });
}
