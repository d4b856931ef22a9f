// Start-up rules: the start-up file, the command line and the hash size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/dispatcher.h"
#include "frontend/globals.h"
#include "frontend/startup.h"
#include "platform/platform.h"
#include "tests/frontend/engine_runner.h"

namespace {
void switch_randomizer_off() {
  free(randomizer_bitmap);
  randomizer_bitmap = nullptr;
  randomizer_threshold = RANDOMIZER_THRESHOLD_DEFAULT;
}
}  // namespace

TEST(StartFile, FirstWordSwitchesRandomizer) {
  struct Case {
    const char *text;  // null: no file at all
    bool on;
    int threshold;
  };
  const Case cases[] = {
      {"randomize=12", true, 12},
      {"RANDOMIZE", true, 8},
      {"Randomize", false, 8},
      {nullptr, false, 8},
      {"RANDOMIZE:30", true, 30},
      {"randomize 30", true, 8},       // only the first word counts
      {"randomize30", true, 0},        // the number is read from the eleventh character on
      {"randomize=", true, 8},         // nothing after the tenth character
      {"  \n randomize=7 tail", true, 7},
      {"", false, 8},
      {"xrandomize=5", false, 8},
      {"randomize=99999999999999", true, 2147483647},
  };
  std::string directory = make_temp_directory();
  ASSERT_FALSE(directory.empty());
  std::string path = directory + "/zelvo.config";
  for (const Case &c : cases) {
    switch_randomizer_off();
    unlink(path.c_str());
    if (c.text) {
      FILE *file = fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      fputs(c.text, file);
      fclose(file);
    }
    read_start_file(path.c_str());
    EXPECT_EQ(randomizer_bitmap != nullptr, c.on) << (c.text ? c.text : "(no file)");
    EXPECT_EQ(randomizer_threshold, c.threshold) << (c.text ? c.text : "(no file)");
  }
  switch_randomizer_off();
  unlink(path.c_str());
  rmdir(directory.c_str());
}

TEST(StartFile, LongFirstWordIsCutNotOverrun) {
  std::string directory = make_temp_directory();
  std::string path = directory + "/zelvo.config";
  FILE *file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs(("RANDOMIZE:4" + std::string(20000, '7')).c_str(), file);
  fclose(file);
  switch_randomizer_off();
  read_start_file(path.c_str());
  EXPECT_NE(randomizer_bitmap, nullptr);
  EXPECT_EQ(randomizer_threshold, 2147483647);
  switch_randomizer_off();
  unlink(path.c_str());
  rmdir(directory.c_str());
}

TEST(HashSize, RoundsDownToPowerOfTwo) {
  const struct {
    int requested, used;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {32, 32}, {33, 32}, {100, 64},
               {4095, 2048}, {4096, 4096}, {5000, 4096}, {16384, 4096}, {2147483647, 4096}};
  for (const auto &c : cases) EXPECT_EQ(round_hash_size(c.requested), c.used) << c.requested;
}

TEST(CommandLine, MainAndChildNumbers) {
  const int processors = processor_count();
  struct Case {
    std::vector<const char *> numbers;
    bool child;
    int hash, cpus, overridden, owner, exchange_owner, file_number, count, index;
  };
  const Case cases[] = {
      {{}, false, 32, processors, 0, 0, 0, 0, 0, 0},
      {{"100"}, false, 32, processors, 0, 0, 0, 0, 0, 0},             // a single number is ignored
      {{"0", "4"}, false, 32, std::min(processors, 4), 0, 0, 0, 0, 0, 0},
      {{"0", "4", "100"}, false, 100, std::min(processors, 4), 0, 0, 0, 0, 0, 0},
      {{"777", "1", "8"}, false, 8, 1, 777, 0, 0, 0, 0, 0},
      {{"0", "0"}, false, 32, 1, 0, 0, 0, 0, 0, 0},                   // a cap below 1 still leaves one
      {{"1234", "4", "64", "1", "4", "2", "1234"}, true, 64, processors, 0, 1234, 1234, 1, 4, 2},
      // Four to six numbers do not make a child (the seventh would be read past the end).
      {{"1", "2", "3", "4"}, false, 3, std::min(processors, 2), 1, 0, 0, 0, 0, 0},
      {{"1", "2", "3", "4", "5", "6"}, false, 3, std::min(processors, 2), 1, 0, 0, 0, 0, 0},
      // Eight numbers are no child either: a main process reads its first three.
      {{"0", "2", "16", "1", "4", "2", "1234", "9"}, false, 16, std::min(processors, 2), 0, 0, 0, 0, 0, 0},
      // Seven numbers whose index lies outside the pool they name, or that are not numbers.
      {{"1234", "4", "64", "1", "4", "4", "1234"}, false, 64, std::min(processors, 4), 1234, 0, 0, 0, 0, 0},
      {{"1234", "4", "64", "1", "9999", "2", "1234"}, false, 64, std::min(processors, 4), 1234, 0, 0, 0, 0, 0},
      {{"1234", "4", "64", "x", "4", "2", "1234"}, false, 64, std::min(processors, 4), 1234, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv = {const_cast<char *>("/usr/local/bin/engine64")};
    for (const char *number : c.numbers) argv.push_back(const_cast<char *>(number));
    argv.push_back(nullptr);
    read_command_line((int)argv.size() - 1, argv.data());
    std::string what = "with " + std::to_string(c.numbers.size()) + " numbers" +
                       (c.numbers.empty() ? "" : std::string(", first ") + c.numbers[0]);
    EXPECT_EQ(is_child, c.child) << what;
    EXPECT_EQ(hash_mb, c.hash) << what;
    EXPECT_EQ(cpu_count, c.cpus) << what;
    EXPECT_EQ(max_cpus, 2048) << what;
    EXPECT_EQ(overridden_parent_id, c.overridden) << what;
    EXPECT_EQ(hash_owner_id, c.owner) << what;
    EXPECT_EQ(exchange_owner_id, c.exchange_owner) << what;
    EXPECT_EQ(shared_file_number, c.file_number) << what;
    EXPECT_EQ(process_index, c.index) << what;
    if (c.child) {
      EXPECT_EQ(process_count, c.count) << what;
    }
    EXPECT_STREQ(program_path, "/usr/local/bin/engine64");
  }
  is_child = false;
}

TEST(IdName, BuiltFromTheProgramsFileName) {
  const struct {
    const char *program, *name;
  } cases[] = {
      {"./engine64", "Zelvo engine64"},
      {"/usr/local/bin/engine32", "Zelvo engine32"},
      {"engine64", "Zelvo engine64"},
      {"C:\\Program Files\\My Zelvo 4.exe", "My Zelvo 4"},
      {"C:\\x\\engine.exe", "Zelvo engine"},
      {"Zelvo 2.3.2a.exe", "Zelvo 2"},
      {"/opt/zelvo", "Zelvo"},
      {"/home/zelvo.d/bin/engine64", "Zelvo engine64"},   // directories do not count
      {"/opt/ZELVO-x", "Zelvo -x"},                       // what follows the name stands behind a blank
      {"/opt/a  b", "Zelvo a b"},                         // runs of blanks shrink to one
  };
  for (const auto &c : cases) {
    char name[512];
    build_id_name(c.program, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.program;
  }
  // A file name far longer than the name buffer is cut, not overrun.
  std::string long_name = "/bin/" + std::string(5000, 'e');
  char name[64];
  build_id_name(long_name.c_str(), name, sizeof name);
  EXPECT_EQ(std::string(name), "Zelvo " + std::string(sizeof name - 7, 'e'));
}
