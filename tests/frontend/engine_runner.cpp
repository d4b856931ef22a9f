/*
 * Starts a program as a child process joined by two pipes, writes the whole input string to its
 * standard input, closes it, then reads standard output until end of file and waits for the
 * child's status. run_engine builds its command from the build's prefix words, the engine path and
 * the arguments, and hands it to run_program. The other helpers make, list, read and remove
 * temporary directories and files for tests that check what the engine leaves on disk.
 */
#include "tests/frontend/engine_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// The prefix is split on whitespace, so an empty prefix gives no words and the engine path becomes
// the program itself.
std::vector<std::string> run_prefix_words() {
  std::vector<std::string> words;
  std::istringstream prefix(ZELVO_RUN_PREFIX);
  std::string word;
  while (prefix >> word) words.push_back(word);
  return words;
}

EngineRun run_program(const std::vector<std::string> &command, const std::string &input,
                      const std::string &directory) {
  EngineRun run;
  int to_child[2], from_child[2];
  // If a pipe cannot be made, the result keeps exit_status -1 and empty output.
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return run;
  // With SIGPIPE ignored, a write to a child that has already exited fails, which ends the write
  // loop, instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[0]); close(to_child[1]); close(from_child[0]); close(from_child[1]);
    // A failed chdir exits with 127, the same status as a failed exec.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    // One process unless a test asks for more: children make searches differ from run to run.
    setenv("ZELVO_TEST_PROCESSORS", "1", 0);
    std::vector<char *> argv;
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes the child's ends so that read sees end of file once the child exits.
  close(to_child[0]);
  close(from_child[1]);
  // The engine reads all of its input before its output could fill a pipe, so writing
  // everything first cannot dead-lock.
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += (size_t)n;
  }
  close(to_child[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(from_child[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, (size_t)got);
  close(from_child[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // When the child was killed by a signal, exit_status stays -1 and signal is set instead.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

EngineRun run_engine(const std::string &input, const std::vector<std::string> &arguments,
                     const std::string &directory) {
  std::vector<std::string> command = run_prefix_words();
  command.push_back(ZELVO_ENGINE_PATH);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, input, directory);
}

std::vector<std::string> output_lines(const std::string &output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

std::string make_temp_directory() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelvo-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable copy; an empty string means
  // failure.
  return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

std::vector<std::string> directory_entries(const std::string &directory) {
  std::vector<std::string> names;
  DIR *dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

void remove_temp_directory(const std::string &directory) {
  // Only plain files are unlinked; a subdirectory left inside makes rmdir fail.
  for (const std::string &name : directory_entries(directory)) unlink((directory + "/" + name).c_str());
  rmdir(directory.c_str());
}

std::string file_contents(const std::string &path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)got);
  close(fd);
  return text;
}
