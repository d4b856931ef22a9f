// Drives one engine of this build over pipes, with the environment, arguments and limits a
// pool test needs, and looks at its processes and shared memory through /proc and /dev/shm.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The engine's own time-outs for its children: 15 s for the new ones to get ready, 5 s for the
// old ones to quit, and up to 2 s to reap each child (one that missed a wait is killed first).
// A child that misses one is stopped and the engine goes on without it: that is its behaviour.
constexpr int ENGINE_READY_MS = 15000, ENGINE_QUIT_MS = 5000, ENGINE_REAP_MS = 2000;

// The longest the engine holds back its answers, by those time-outs alone, while it starts the
// children of a pool of `processes` processes, and while it restarts them.
constexpr int start_bound_ms(int processes) { return ENGINE_READY_MS + (processes - 1) * ENGINE_REAP_MS; }
constexpr int restart_bound_ms(int processes) {
  return ENGINE_QUIT_MS + (processes - 1) * ENGINE_REAP_MS + start_bound_ms(processes);
}

// The largest pool these tests start (ZELVO_TEST_PROCESSORS); a session that names none runs in
// one process.
constexpr int LARGEST_POOL = 4;

// Every wait of these tests only bounds a hang: a passing test goes on as soon as what it waits
// for has come. The longest a single wait covers is a start-up and a restart of the largest pool;
// the bound outlasts that with room for the engine's own work, which a busy machine slows
// without limit.
constexpr int HANG_MS = 120000;
static_assert(HANG_MS >= 2 * (start_bound_ms(LARGEST_POOL) + restart_bound_ms(LARGEST_POOL)));

struct SessionSetup {
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  // Runs in the new process just before the engine starts (limits, namespaces); false aborts it.
  std::function<bool()> prepare;
};

class PoolSession {
 public:
  explicit PoolSession(const SessionSetup& setup = {});
  ~PoolSession();
  PoolSession(const PoolSession&) = delete;
  PoolSession& operator=(const PoolSession&) = delete;

  int pid() const { return pid_; }
  void send(const std::string& line);
  bool read_line(std::string& line, int timeout_ms);
  // Lines up to and including the first that starts with `prefix` (all read lines when it
  // never came within the time).
  std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = HANG_MS);
  bool sync(int timeout_ms = HANG_MS);
  // "quit", then the exit status (-1 when the engine had to be killed).
  int quit();
  // Ends the engine with a signal and reaps it; false when it outlived the signal (it is then
  // killed once the hang bound has passed).
  bool kill_hard(int signal_number = 9);

 private:
  int reap();

  int pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  std::string pending_;
};

bool starts_with(const std::string& text, const std::string& prefix);
bool contains_line(const std::vector<std::string>& lines, const std::string& line);

// True when the build runs its programs through an emulator (the 32-bit build): children of
// an emulated engine cannot be started on this kernel.
bool emulated_build();

// Living (not zombie) child processes of a process, lowest id first.
std::vector<int> child_processes(int pid);
std::vector<std::string> command_line(int pid);
bool process_alive(int pid);  // exists and is no zombie
int nice_value(int pid);
// The state letter of /proc/<pid>/stat ('R' running, 'S' sleeping, 'T' stopped, ...), 0 when gone.
char process_state(int pid);
// User and system time used so far, in clock ticks (-1 when gone).
long cpu_ticks(int pid);
// The name the system shows for the process (/proc/<pid>/comm), what ps -C and pidof match.
std::string process_name(int pid);

// Size and mode of a file (-1 when it does not exist).
long long file_size(const std::string& path);
int file_mode(const std::string& path);
// Names under /dev/shm whose owner id (at the end of the name) is pid: its hash memory, its
// exchange areas and the memory a hash file is loaded into.
std::vector<std::string> segments_of(int pid);

// Waits until the condition holds, up to timeout_ms; its last value, looked at after the time.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = HANG_MS);

std::string make_temp_dir();
std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
// What child `index` of generation `generation` received on its input, as the engine's test hook
// (ZELVO_TEST_CHILD_INPUT=dir) records it, line by line.
std::vector<std::string> child_input(const std::string& dir, int generation, int index);
// The lines that begin with a prefix.
int count_lines(const std::vector<std::string>& lines, const std::string& prefix);
