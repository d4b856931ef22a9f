// Numbered log files: the first free number, a child's name, and names that are already
// taken by files or by planted symbolic links.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/log_file.h"
#include "tests/frontend/engine_runner.h"

namespace {
// Each test runs inside a fresh temporary directory, removed afterwards.
class NumberedLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_directory, sizeof saved_directory), nullptr);
    directory = make_temp_directory();
    ASSERT_FALSE(directory.empty());
    ASSERT_EQ(chdir(directory.c_str()), 0);
  }
  void TearDown() override {
    if (chdir(saved_directory) != 0) ADD_FAILURE() << "cannot return to " << saved_directory;
    remove_temp_directory(directory);
  }
  // Creates a file under `name` holding `text`.
  static void plant(const std::string &name, const char *text) {
    FILE *file = fopen(name.c_str(), "w");
    ASSERT_NE(file, nullptr) << name;
    fputs(text, file);
    fclose(file);
  }
  // "<stem>.<date>.<n>..." for today; the date is taken independently of the code under test.
  static std::string today() {
    char text[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%b_%d", &local);
    return text;
  }
  // Creates a log and returns its name, "(none)" when it could not be created.
  static std::string create(const char *stem, const char *extension, int id) {
    char name[256] = "";
    FILE *file = create_numbered_log(stem, extension, id, name, sizeof name);
    if (!file) return "(none)";
    fputs("new log\n", file);
    fclose(file);
    return name;
  }
  char saved_directory[PATH_MAX];
  std::string directory;
};
}  // namespace

TEST_F(NumberedLogs, LogsTakeTheFirstFreeNumberOfTheDay) {
  std::string name = create("uci", "txt", 0);
  EXPECT_TRUE(std::regex_match(name, std::regex("uci\\.[A-Z][a-z][a-z]_[0-3][0-9]\\.1\\.txt"))) << name;
  std::string date = today();
  if (name != "uci." + date + ".1.txt") GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(create("uci", "txt", 0), "uci." + date + ".2.txt");
  // Numbers 3 and 4 taken by someone else: the next log is number 5, and theirs stay.
  plant("uci." + date + ".3.txt", "kept");
  plant("uci." + date + ".4.txt", "kept");
  EXPECT_EQ(create("uci", "txt", 0), "uci." + date + ".5.txt");
  EXPECT_EQ(file_contents("uci." + date + ".3.txt"), "kept");
  // Each kind of log counts on its own; a child's name carries its process id.
  EXPECT_EQ(create("log", "html", 0), "log." + date + ".1.html");
  EXPECT_EQ(create("uci_child", "txt", 4321), "uci_child." + date + ".1.4321.txt");
  EXPECT_EQ(create("uci_child", "txt", 4321), "uci_child." + date + ".2.4321.txt");
}

TEST_F(NumberedLogs, PlantedLinksAreNeverFollowed) {
  std::string date = today();
  // A link to a file elsewhere, and a dangling link whose target would be created through it.
  std::string victim = directory + "/victim";
  plant(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), ("uci." + date + ".1.txt").c_str()), 0);
  ASSERT_EQ(symlink((directory + "/created-through-link").c_str(), ("uci." + date + ".2.txt").c_str()), 0);
  std::string name = create("uci", "txt", 0);
  if (name.find(date) == std::string::npos) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(name, "uci." + date + ".3.txt");
  EXPECT_EQ(file_contents(victim), "precious");
  struct stat info;
  EXPECT_NE(lstat((directory + "/created-through-link").c_str(), &info), 0);
  EXPECT_EQ(file_contents(name), "new log\n");
}

TEST_F(NumberedLogs, NoLogWhereNoFileCanBeCreated) {
  // The working directory is gone: no name can be created, and the call says so.
  ASSERT_EQ(rmdir(directory.c_str()), 0);
  char name[64] = "unchanged";
  EXPECT_EQ(create_numbered_log("uci", "txt", 0, name, sizeof name), nullptr);
  EXPECT_STREQ(name, "unchanged");
}
