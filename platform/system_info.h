// Facts about the machine and the process for the system reports of the logs, read from
// /proc, /sys, uname and /etc/os-release. A fact that cannot be read stays empty (texts) or 0.
#pragma once
#include <cstddef>
#include <cstdint>

struct ProcessorFacts {
  char name[256];        // "model name" of the first processor
  char identifier[256];  // "<machine> Family <f> Model <m> Stepping <s>" (x86 processors)
  char vendor[64];       // "vendor_id"
  int mhz;               // highest clock the processor reports, 0 when unknown
  int level;             // processor family
  int revision;          // model * 256 + stepping
};
void read_processor_facts(ProcessorFacts *facts);

// "x64", "x86", "ia64", or "??" for any other machine, from the running kernel's machine name.
const char *architecture_text();

// Physical memory in MB (bytes / 2^20); false when it cannot be read.
bool read_memory_facts(uint64_t *total_mb, uint64_t *available_mb);
int memory_page_size();

// "Linux <kernel release> (<distribution name>)", the distribution left out when unknown;
// false when the kernel cannot be asked.
bool read_system_version(char *text, size_t size);
// True when the running kernel is a 64-bit x86 one (a 32-bit program may run on it).
bool kernel_is_x86_64();

// The process's nice value, which stands for its priority class.
int own_nice_value();

// The process's whole command line, its words joined by blanks.
void read_command_line_text(char *text, size_t size);
