// Machine facts from /proc/cpuinfo, /proc/meminfo and uname, and the priority's name.
#include "platform/system_info.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// The value of the first "key<blanks>: value" line of a /proc file, without its line end.
bool read_proc_value(const char *path, const char *key, char *value, size_t size) {
  FILE *file = fopen(path, "re");
  if (!file) return false;
  char line[512];
  const size_t key_length = strlen(key);
  bool found = false;
  while (!found && fgets(line, sizeof line, file)) {
    if (strncmp(line, key, key_length) != 0) continue;
    const char *p = line + key_length;
    while (*p == ' ' || *p == '\t') p++;
    if (*p != ':') continue;
    p++;
    while (*p == ' ') p++;
    snprintf(value, size, "%s", p);
    value[strcspn(value, "\n")] = 0;
    found = true;
  }
  fclose(file);
  return found;
}

int64_t meminfo_mb(const char *key) {
  char value[64];
  if (!read_proc_value("/proc/meminfo", key, value, sizeof value)) return -1;
  return strtoll(value, nullptr, 10) / 1024;  // the file counts kB
}

const char *architecture_of(const char *machine) {
  if (!strcmp(machine, "x86_64")) return "x64";
  if (!strcmp(machine, "ia64")) return "ia64";
  if (machine[0] == 'i' && !strcmp(machine + 2, "86")) return "x86";
  return "??";
}

}  // namespace

void read_system_info(SystemInfo *info) {
  memset(info, 0, sizeof *info);
  info->processors = processor_count();
  struct utsname names;
  snprintf(info->architecture, sizeof info->architecture, "%s",
           uname(&names) == 0 ? architecture_of(names.machine) : "??");
  read_proc_value("/proc/cpuinfo", "model name", info->processor_name, sizeof info->processor_name);
  char mhz[64];
  if (read_proc_value("/proc/cpuinfo", "cpu MHz", mhz, sizeof mhz))
    snprintf(info->clock_text, sizeof info->clock_text, "%d MHz", atoi(mhz));
  info->total_mb = meminfo_mb("MemTotal");
  info->available_mb = meminfo_mb("MemAvailable");
  info->page_size = (int)sysconf(_SC_PAGESIZE);
}

const char *priority_class_name_for(int nice_value, int start_nice) {
  if (nice_value == start_nice) return "NORMAL_PRIORITY_CLASS";
  if (nice_value == 19) return "IDLE_PRIORITY_CLASS";
  if (nice_value > start_nice) return "BELOW_NORMAL_PRIORITY_CLASS";
  if (nice_value == -20) return "HIGH_PRIORITY_CLASS";
  return "ABOVE_NORMAL_PRIORITY_CLASS";
}

const char *priority_class_name() {
  const int policy = sched_getscheduler(0);
  if (policy == SCHED_FIFO || policy == SCHED_RR) return "REALTIME_PRIORITY_CLASS";
  errno = 0;
  const int nice_value = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return "";
  return priority_class_name_for(nice_value, start_nice_value());
}
