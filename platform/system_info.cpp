/*
 * Reads facts about the machine and the process from /proc, /sys, uname and /etc/os-release, with
 * no state shared between the public functions. Small helpers parse text: cpuinfo_value finds a
 * key's value in a line, strip_line_end cuts line ends, and copy_text truncates into fixed
 * buffers. read_processor_facts zeroes its struct before parsing, so any fact not found stays 0 or
 * empty. Every file is opened with the glibc "e" flag, so its descriptor is closed in any program
 * the process executes.
 */
#include "platform/system_info.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Copies as much of the text as fits, always terminated.
void copy_text(char *to, size_t size, const char *from) {
  // Requires size of at least 1: at most size - 1 characters are copied, which leaves room for the
  // terminator.
  size_t length = strnlen(from, size - 1);
  memcpy(to, from, length);
  to[length] = 0;
}

// The value of a "key<tabs>: value" line of /proc/cpuinfo, when the line holds that key.
const char *cpuinfo_value(const char *line, const char *key) {
  size_t length = strlen(key);
  if (strncmp(line, key, length) != 0) return nullptr;
  const char *p = line + length;
  while (*p == ' ' || *p == '\t') p++;
  // Only blanks may stand between key and colon, so the key "model" does not match a "model name"
  // line: the blank is skipped, then 'n' is found where ':' is needed.
  if (*p != ':') return nullptr;
  p++;
  while (*p == ' ') p++;
  return p;
}

void strip_line_end(char *text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = 0;
}

// The first line of a small file as a number, or 0.
long long read_number_file(const char *path) {
  // A missing file and a first token that is not a number both give 0, the same as a real 0.
  FILE *file = fopen(path, "re");
  if (!file) return 0;
  long long value = 0;
  if (fscanf(file, "%lld", &value) != 1) value = 0;
  fclose(file);
  return value;
}

// The have flags tell a reported 0 apart from a missing line, because the identifier needs all
// three values together.
struct CpuinfoFields {
  bool have_family = false, have_model = false, have_stepping = false;
  int family = 0, model = 0, stepping = 0;
  double mhz = 0;
};

// Reads the first processor's block (up to the first empty line).
void read_cpuinfo(ProcessorFacts *facts, CpuinfoFields *fields) {
  FILE *file = fopen("/proc/cpuinfo", "re");
  if (!file) return;
  char line[1024];
  while (fgets(line, sizeof line, file)) {
    strip_line_end(line);
    // Later processors' blocks are not read; within the block a repeated key overwrites the
    // earlier value.
    if (line[0] == 0) break;
    const char *value;
    if ((value = cpuinfo_value(line, "model name"))) copy_text(facts->name, sizeof facts->name, value);
    if ((value = cpuinfo_value(line, "vendor_id"))) copy_text(facts->vendor, sizeof facts->vendor, value);
    // atoi yields 0 for text that is not a number, and the field still counts as present.
    if ((value = cpuinfo_value(line, "cpu family"))) fields->have_family = true, fields->family = atoi(value);
    if ((value = cpuinfo_value(line, "model"))) fields->have_model = true, fields->model = atoi(value);
    if ((value = cpuinfo_value(line, "stepping"))) fields->have_stepping = true, fields->stepping = atoi(value);
    if ((value = cpuinfo_value(line, "cpu MHz"))) fields->mhz = atof(value);
  }
  fclose(file);
}
}  // namespace

void read_processor_facts(ProcessorFacts *facts) {
  memset(facts, 0, sizeof *facts);
  CpuinfoFields fields;
  read_cpuinfo(facts, &fields);
  // Example: family 6, model 158 and stepping 10 give level 6 and revision 158 * 256 + 10 = 40458.
  if (fields.have_family && fields.have_model && fields.have_stepping) {
    struct utsname system;
    // If uname fails, the identifier begins with a blank before "Family".
    const char *machine = uname(&system) == 0 ? system.machine : "";
    snprintf(facts->identifier, sizeof facts->identifier, "%s Family %d Model %d Stepping %d", machine,
             fields.family, fields.model, fields.stepping);
    facts->level = fields.family;
    facts->revision = fields.model * 256 + fields.stepping;
  }
  // The rated top clock when the kernel publishes it; the current clock otherwise.
  long long khz = read_number_file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  // cpuinfo_max_freq is in kHz, so 3600000 gives 3600; the cpuinfo fallback is truncated, so
  // 2899.998 gives 2899.
  facts->mhz = khz > 0 ? (int)(khz / 1000) : (int)fields.mhz;
}

const char *architecture_text() {
  struct utsname system;
  if (uname(&system) != 0) return "??";
  const char *machine = system.machine;
  if (strcmp(machine, "x86_64") == 0) return "x64";
  if (strcmp(machine, "ia64") == 0) return "ia64";
  // Any i?86 name, such as i386 or i686, counts as x86.
  if (machine[0] == 'i' && strcmp(machine + 2, "86") == 0) return "x86";
  return "??";
}

bool kernel_is_x86_64() {
  struct utsname system;
  return uname(&system) == 0 && strcmp(system.machine, "x86_64") == 0;
}

bool read_memory_facts(uint64_t *total_mb, uint64_t *available_mb) {
  FILE *file = fopen("/proc/meminfo", "re");
  if (!file) return false;
  unsigned long long total_kb = 0, available_kb = 0;
  bool have_total = false, have_available = false;
  char line[256];
  while (fgets(line, sizeof line, file)) {
    // Each line is tried against both patterns; a line with another key matches neither, because
    // sscanf stops at the first literal character that differs.
    if (sscanf(line, "MemTotal: %llu kB", &total_kb) == 1) have_total = true;
    if (sscanf(line, "MemAvailable: %llu kB", &available_kb) == 1) have_available = true;
  }
  fclose(file);
  // Without MemTotal nothing is written. Without MemAvailable the call still succeeds, with 0
  // available. Sizes are floored, so 16318480 kB gives 15936 MB.
  if (!have_total) return false;
  *total_mb = total_kb / 1024;
  *available_mb = have_available ? available_kb / 1024 : 0;
  return true;
}

int memory_page_size() {
  long size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which is reported as 0.
  return size > 0 ? (int)size : 0;
}

bool read_system_version(char *text, size_t size) {
  struct utsname system;
  if (uname(&system) != 0) return false;
  char distribution[256] = "";
  if (FILE *file = fopen("/etc/os-release", "re")) {
    char line[512];
    while (fgets(line, sizeof line, file)) {
      // Only the first PRETTY_NAME line is used, because of the break below.
      if (strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
      strip_line_end(line);
      char *value = line + 12;
      size_t length = strlen(value);
      // One pair of matching outer quotes is removed, so "My Linux" or 'My Linux' becomes My
      // Linux; a lone quote or a mismatched pair stays in the text.
      if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
        value[length - 1] = 0;
        value++;
      }
      copy_text(distribution, sizeof distribution, value);
      break;
    }
    fclose(file);
  }
  // An empty distribution, from a missing file or line, leaves out the parentheses; snprintf
  // truncates to size.
  if (distribution[0])
    snprintf(text, size, "%s %s (%s)", system.sysname, system.release, distribution);
  else
    snprintf(text, size, "%s %s", system.sysname, system.release);
  return true;
}

int own_nice_value() {
  // getpriority may legitimately return -1, so errno is cleared first and checked afterwards; this
  // tells a failure, reported as 0, apart from a nice value of -1.
  errno = 0;
  int value = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? value : 0;
}

void read_command_line_text(char *text, size_t size) {
  if (size == 0) return;
  text[0] = 0;
  FILE *file = fopen("/proc/self/cmdline", "re");
  if (!file) return;
  // At most size - 1 bytes are read, so a long command line is cut and the terminator always fits.
  size_t length = fread(text, 1, size - 1, file);
  fclose(file);
  // The words are separated (and ended) by zero bytes.
  while (length > 0 && text[length - 1] == 0) length--;
  // Example: "prog\0-x\0" loses its final zero and becomes "prog -x"; an empty argument in the
  // middle leaves two blanks.
  for (size_t i = 0; i < length; i++)
    if (text[i] == 0) text[i] = ' ';
  text[length] = 0;
}
