// Drives the built engine over a pipe, the way a GUI does: lines in, lines out, with time-outs.
// Standard input stays open until the test is done, since end of input ends the engine.
#pragma once
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "position/fen.h"

class EngineSession {
 public:
  EngineSession() : EngineSession("") {}
  // `shell_setup` runs in the shell that then becomes the engine (limits, environment).
  explicit EngineSession(const std::string& shell_setup);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool running() const { return pid_ > 0; }
  // The engine's process id (the shell that started it became the engine).
  int pid() const { return pid_; }
  // Writes the line, reading the engine's output meanwhile: an engine held up by a full output
  // pipe reads no input, and a line longer than the input pipe would then wait for ever.
  void send(const std::string& line);
  // The next line, or false when none came within the time. A line that came in time is still
  // taken when this program itself was held up past the time (stopped, or on a busy machine).
  bool read_line(std::string& line, int timeout_ms);
  // Every line up to and including the first that starts with `prefix` (empty when it never came).
  std::vector<std::string> read_until(const std::string& prefix, int timeout_ms);
  // Every line that arrives within the time.
  std::vector<std::string> read_for(int ms);
  // Sends "isready" and waits for "readyok": a fence for everything sent before.
  bool sync(int timeout_ms = 10000);
  // Ends the engine with "quit"; its exit status (-1 when it had to be killed).
  int quit();
  // Closes standard input, as a GUI that goes away does, and waits for the engine to end;
  // its exit status (-1 when it ended by a signal or had to be killed).
  int close_input(int timeout_ms);

 private:
  // Waits for the engine to end, reading its output meanwhile; killed after the time.
  int wait_for_end(int timeout_ms);
  void take_output();

  int pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  std::string pending_;
};

// Slow emulated builds get more time (and the heaviest searches are left to the native build);
// a native build answers well inside these limits.
inline const bool EMULATED = !std::string(ZELVO_RUN_PREFIX).empty();
inline const int SLOW = EMULATED ? 8 : 1;

// A wait for the end of a search that the engine does not bound by its clock (to a depth or a
// node count) only bounds a hang: a busy machine may give the engine a small share of a
// processor. The heaviest such searches here take about half a minute in the sanitizer build on
// a quiet machine.
inline constexpr int SEARCH_HANG_MS = 600000;

// The opening every play test shares: the handshake, a 16 MB hash, a new game, and a fence.
void start_engine(EngineSession& e);

using Clock = std::chrono::steady_clock;
inline long ms_since(Clock::time_point t) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// How long this test program has been held up since the meter started: stopped by a signal, or
// kept waiting for a processor on a busy machine. A thread asks to sleep a millisecond at a time
// and adds up how much later it woke. A bound on the time the engine takes to answer is checked
// against the time measured here less this: what the engine took as far as this program could
// see, however the machine treated the program itself.
class StallMeter {
 public:
  StallMeter();
  ~StallMeter();
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;
  long ms() const { return stalled_us_ / 1000; }

 private:
  void run();
  std::atomic<bool> done_{false};
  std::atomic<long> stalled_us_{0};
  std::thread thread_;
};

// How long a process has been kept waiting for a processor while it was ready to run, in
// milliseconds, as the system's scheduler counts it for its main thread (0 where the system
// keeps no such count). The engine searches in its main thread: a bound on the time the engine
// reports for a search is checked against that time less what this grew by meanwhile, which is
// about nothing on a quiet machine.
long ready_wait_ms(int pid);

bool starts_with(const std::string& text, const std::string& prefix);
// A byte below a blank, or DEL: nothing the engine writes may hold one.
bool has_control_character(const std::string& text);
// The longest input line the engine takes whole: its command buffer less the terminator.
constexpr size_t LONGEST_INPUT_LINE = POSITION_COMMAND_CHARS - 1;
// The value after `key` in an info line ("score" gives "cp 25" or "mate 3"), empty when absent.
std::string info_field(const std::string& line, const std::string& key);
// The last line that starts with "info" and holds a score, before the best move.
std::string last_score_line(const std::vector<std::string>& lines);
