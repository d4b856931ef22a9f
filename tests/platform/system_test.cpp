// The clock, sleeping, priorities and the standard-output writer.
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

TEST(Clock, SleepAdvancesTheTickCount) {
  uint32_t before = tick_count();
  sleep_ms(30);
  uint32_t elapsed = tick_count() - before;
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 60000u);
}

TEST(System, ProcessFacts) {
  EXPECT_GE(processor_count(), 1);
  EXPECT_EQ(own_process_id(), (int)getpid());
}

// Levels map to nice values: low is the lowest priority, below normal ten steps under the
// start; the unknown level (inherit) leaves the process alone.
TEST(System, PriorityLevels) {
  pid_t pid = fork();
  if (pid == 0) {
    int start = getpriority(PRIO_PROCESS, 0);
    bool ok = set_process_priority(getpid(), 3) && getpriority(PRIO_PROCESS, 0) == start;
    int below = start + 10 > 19 ? 19 : start + 10;
    ok = ok && set_process_priority(getpid(), 1) && getpriority(PRIO_PROCESS, 0) == below;
    ok = ok && set_process_priority(getpid(), 2) && getpriority(PRIO_PROCESS, 0) == 19;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A block far larger than a pipe holds arrives whole: partial writes are continued.
TEST(StdoutWriter, LargeBlockArrivesWhole) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string block(1 << 20, 'q');
  block.back() = '\n';
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], 1);
    _exit(write_stdout(block.data(), block.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string received;
  char buffer[65536];
  ssize_t got;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, (size_t)got);
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, block);
}
