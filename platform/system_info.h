// Facts about the machine for the logs' reports, read from /proc and uname.
#pragma once
#include <cstdint>

struct SystemInfo {
  int processors;            // processors this process may run on
  char architecture[8];      // "x64", "x86", "ia64" or "??"
  char processor_name[256];  // model name, empty when unknown
  char clock_text[32];       // "%d MHz", empty when unknown
  int64_t total_mb;          // physical memory, -1 when unknown
  int64_t available_mb;      // -1 when unknown
  int page_size;
};

// Fills the record; a fact that cannot be read stays empty (or -1).
void read_system_info(SystemInfo *info);

// Name of this process's scheduling priority in the form of the Windows priority classes: the
// nice value at start-up is NORMAL_PRIORITY_CLASS, and the levels the priority options set
// (ten steps lower, the lowest) BELOW_NORMAL and IDLE; a higher priority than at start-up is
// ABOVE_NORMAL, -20 HIGH. Any other value gives an empty text.
const char *priority_class_name();
// The same for a given nice value and the nice value the process started with.
const char *priority_class_name_for(int nice_value, int start_nice);
