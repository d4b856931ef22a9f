// Runs a program of this build (the engine, through the emulator in the 32-bit build) with
// a given standard input and collects its standard output and exit status.
#pragma once
#include <string>
#include <vector>

struct EngineRun {
  std::string output;
  int exit_status = -1;  // -1: ended by a signal
  int signal = 0;
};

// The command prefix of this build ("" or the emulator with its options), split into words.
std::vector<std::string> run_prefix_words();

// Runs `command` (program and arguments) in `directory` (empty: the current one), feeding
// `input` on standard input and then closing it.
EngineRun run_program(const std::vector<std::string> &command, const std::string &input,
                      const std::string &directory = "");

// Runs the engine of this build through the build's prefix.
EngineRun run_engine(const std::string &input, const std::vector<std::string> &arguments = {},
                     const std::string &directory = "");

// Splits program output into lines (without their line ends).
std::vector<std::string> output_lines(const std::string &output);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_directory();
// Names of the entries of a directory, "." and ".." left out.
std::vector<std::string> directory_entries(const std::string &directory);
// Removes a directory made by make_temp_directory with the entries in it (no subdirectories).
void remove_temp_directory(const std::string &directory);
// The whole contents of a file, empty when it cannot be read.
std::string file_contents(const std::string &path);
