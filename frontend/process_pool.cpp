#include "frontend/process_pool.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "frontend/exchange_area.h"
#include "frontend/globals.h"
#include "frontend/output.h"
#include "platform/platform.h"
#include "platform/shared_memory.h"
#include "search/hash_table.h"

namespace {
// Before the pool exists (and in tests and tools) the searches publish into this one.
ExchangeArea private_exchange_area;
}  // namespace

ExchangeArea *exchange_view = &private_exchange_area;
SharedResults *shared_results = &private_exchange_area.results;
int large_page_status = LARGE_PAGES_NOT_ASKED;

namespace {

constexpr uint32_t READY_TIMEOUT_MS = 15000;
constexpr uint32_t EXIT_TIMEOUT_MS = 5000;
constexpr uint32_t REAP_TIMEOUT_MS = 2000;
constexpr uint32_t WAIT_PASS_MS = 50;
// The 32-bit program must leave room in its address space for everything else.
constexpr int HASH_MB_ADDRESS_LIMIT = sizeof(void *) == 4 ? 1024 : HASH_MB_MAX;

constexpr int NAME_CHARS = 64;
constexpr int PATH_CHARS = 600;
const char HASH_PREFIX[] = "ZelvoSync1";
const char EXCHANGE_PREFIX[] = "ZelvoEx";
// A hash memory made beside the one in use, for a load to fill, until it takes that one's name.
const char LOAD_PREFIX[] = "ZelvoLoad";

struct Mapping {
  void *base;
  uint64_t bytes;
  bool owned;                 // created here: this process removes its name
  bool on_file;               // a file on the hugetlbfs mount, not a /dev/shm segment
  char path[PATH_CHARS];      // the segment's name with its slash, or the file's path
};

Mapping hash_mapping;
Mapping exchange_mapping;
Mapping prepared_mapping;
bool prepared_adopted = false;
char hash_name[NAME_CHARS];
char exchange_name[NAME_CHARS];

// Per child index: its process id (0 when it is not running) and the write end of its pipe.
int child_pids[MAX_PROCESSES];
int child_pipes[MAX_PROCESSES];
int children_started = 0;  // process_count of the generation that is running

// ---- names this process owns ----

// The signals that end a main process after it has removed its names, as a quit would; the
// children see their pipes close and end too.
constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Where the names of this process's mappings live in the file system, for the termination
// handler (which may only make async-signal-safe calls such as unlink): one slot for each
// mapping, by the rule of owned_slot. A name is entered before its object is made and stays
// until the object has been removed, so that a signal at any moment between finds it; unlinking
// a name that was not made yet, or no longer exists, is harmless, as each ends in this process's
// id. A slot holds the longest path a mapping can have behind the /dev/shm prefix: a name cut
// short would be another file's.
enum OwnedSlot { HASH_SLOT, EXCHANGE_SLOT, PREPARED_SLOT, OWNED_SLOTS };
char owned_files[OWNED_SLOTS][sizeof "/dev/shm" + PATH_CHARS];

OwnedSlot owned_slot(const Mapping &m) {
  return &m == &hash_mapping ? HASH_SLOT : &m == &exchange_mapping ? EXCHANGE_SLOT : PREPARED_SLOT;
}

// Writes a slot while the termination signals wait, so that the handler never reads a name
// half written. Only this thread takes them: the threads that collapse a new memory block all
// signals.
void write_owned_file(OwnedSlot slot, const char *prefix, const char *path) {
  const int saved = errno;
  sigset_t termination, previous;
  sigemptyset(&termination);
  for (int signal_number : TERMINATION_SIGNALS) sigaddset(&termination, signal_number);
  pthread_sigmask(SIG_BLOCK, &termination, &previous);
  snprintf(owned_files[slot], sizeof owned_files[slot], "%s%s", prefix, path);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
}

// The mapping's name is about to be made (or taken by a rename): from here on a termination
// signal removes it. A segment's file lies under /dev/shm.
void enter_owned_name(const Mapping &m) { write_owned_file(owned_slot(m), m.on_file ? "" : "/dev/shm", m.path); }

// The mapping's name is gone, or was never made.
void forget_owned_name(const Mapping &m) { write_owned_file(owned_slot(m), "", ""); }

void on_termination_signal(int signal_number) {
  for (const char *path : owned_files)
    if (path[0]) unlink(path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// ---- mappings ----

void release_mapping(Mapping &m) {
  unmap_memory(m.base, m.bytes);
  if (m.owned) {
    if (m.on_file) unlink(m.path);
    else remove_shared_segment(m.path);
    forget_owned_name(m);
  }
  m = Mapping{};
}

bool create_segment(Mapping &m, const char *name, uint64_t bytes) {
  m = Mapping{};
  snprintf(m.path, sizeof m.path, "/%s", name);
  enter_owned_name(m);
  m.base = create_shared_segment(m.path, bytes);
  if (!m.base && errno == EEXIST) {
    // Left behind by an engine that had our process id and was killed.
    remove_shared_segment(m.path);
    m.base = create_shared_segment(m.path, bytes);
  }
  // A creation that failed has removed the name again.
  if (!m.base) forget_owned_name(m);
  m.bytes = bytes;
  m.owned = m.base != nullptr;
  return m.base != nullptr;
}

// A segment another process created: under /dev/shm, or a file on the hugetlbfs mount.
bool open_segment(Mapping &m, const char *name) {
  m = Mapping{};
  snprintf(m.path, sizeof m.path, "/%s", name);
  m.base = open_shared_segment(m.path, &m.bytes);
  char mount[PATH_CHARS - NAME_CHARS];
  if (!m.base && find_hugetlbfs_mount(mount, sizeof mount)) {
    snprintf(m.path, sizeof m.path, "%s/%s", mount, name);
    m.base = open_file_mapping(m.path, &m.bytes);
    m.on_file = m.base != nullptr;
  }
  return m.base != nullptr;
}

void send_large_page_note(const char *format, ...) ZELVO_PRINTF(1, 2);
void send_large_page_note(const char *format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  log_note("%s", text);
  send_info_string("%s", text);
}

// The hash memory on huge pages: a file on a hugetlbfs mount. Every failure leaves the
// status and the message, and the caller falls back to normal pages.
bool create_on_huge_pages(Mapping &m, const char *name, uint64_t bytes) {
  char mount[PATH_CHARS - NAME_CHARS];
  if (!find_hugetlbfs_mount(mount, sizeof mount)) {
    large_page_status = LARGE_PAGES_NO_MOUNT;
    send_large_page_note(
        "Large pages not used (no hugetlbfs mount). They need a hugetlbfs mount (such as /dev/hugepages) and huge "
        "pages reserved by the system (vm.nr_hugepages).");
    return false;
  }
  const uint64_t page = huge_page_bytes();
  if (page == 0) {
    large_page_status = LARGE_PAGES_NO_PAGE_SIZE;
    send_large_page_note(
        "Large pages not used (no huge page size). The kernel reports no Hugepagesize in /proc/meminfo: it was "
        "built without huge page support.");
    return false;
  }
  if (bytes < page) {
    large_page_status = LARGE_PAGES_TOO_SMALL;
    send_large_page_note("Large pages not used - the huge page size is %" PRIu64 ", larger than the hash.", page);
    return false;
  }
  m = Mapping{};
  snprintf(m.path, sizeof m.path, "%s/%s", mount, name);
  m.on_file = true;
  enter_owned_name(m);
  m.base = create_file_mapping(m.path, bytes);
  if (!m.base && errno == EEXIST) {
    unlink(m.path);
    m.base = create_file_mapping(m.path, bytes);
  }
  if (!m.base) {
    forget_owned_name(m);
    m.on_file = false;
    large_page_status = LARGE_PAGES_MAPPING_FAILED;
    report_api_error("mmap", (unsigned)errno);
    send_large_page_note(
        "Large pages not used - mmap () of the hugetlbfs file failed. Please check that vm.nr_hugepages reserves "
        "enough free huge pages for the hash, and the mount's permissions.");
    return false;
  }
  m.bytes = bytes;
  m.owned = true;
  large_page_status = LARGE_PAGES_USED;
  send_large_page_note("Using large pages, size = %" PRIu64, bytes);
  return true;
}

bool create_hash_memory(Mapping &m, const char *name, int megabytes) {
  const uint64_t bytes = (uint64_t)megabytes << 20;
  if (use_large_pages && create_on_huge_pages(m, name, bytes)) return true;
  if (!use_large_pages) {
    large_page_status = LARGE_PAGES_NOT_ASKED;
    log_note("Large pages not used - user choice");
  }
  return create_segment(m, name, bytes);
}

bool attach_hash_memory(bool may_clear) {
  if (!hash_memory_attach(hash_mapping.base, hash_mapping.bytes, may_clear)) {
    release_mapping(hash_mapping);
    return false;
  }
  return true;
}

// Another process's hash memory (a child's, or another engine's for an overridden parent).
bool open_hash_memory() {
  if (!open_segment(hash_mapping, hash_name)) return false;
  log_note("       -- shared synchronization file region size: %" PRIu64, hash_mapping.bytes);
  return attach_hash_memory(false);
}

// The main process's own hash memory: the asked size, else the previous one, else 1 MB, so
// that the engine always has hash memory after a failure.
bool create_main_hash_memory(int megabytes, int previous) {
  const int sizes[3] = {megabytes, previous, 1};
  for (int k = 0; k < 3; k++) {
    if (sizes[k] < 1 || (k > 0 && sizes[k] >= megabytes)) continue;
    if (create_hash_memory(hash_mapping, hash_name, sizes[k]) && attach_hash_memory(true)) {
      hash_mb = sizes[k];
      // The system hands out new memory zeroed: only the ages start again.
      set_hash_age(0);
      return k == 0;
    }
    send_info_string("Could not create %d mb of shared hash memory: %s", sizes[k], strerror(errno));
  }
  // Not even 1 MB is shared: a private block keeps the engine working in one process.
  hash_mb = 1;
  hash_memory_allocate(1);
  return false;
}

bool create_exchange_area() {
  if (!create_segment(exchange_mapping, exchange_name, EXCHANGE_AREA_BYTES)) return false;
  exchange_view = (ExchangeArea *)exchange_mapping.base;
  shared_results = &exchange_view->results;
  memset(shared_results, 0, 32768);
  memset(exchange_view->status, 0, sizeof exchange_view->status);
  return true;
}

bool open_exchange_area() {
  if (!open_segment(exchange_mapping, exchange_name) || exchange_mapping.bytes < EXCHANGE_AREA_BYTES) return false;
  exchange_view = (ExchangeArea *)exchange_mapping.base;
  shared_results = &exchange_view->results;
  return true;
}

void release_exchange_area() {
  exchange_view = &private_exchange_area;
  shared_results = &private_exchange_area.results;
  release_mapping(exchange_mapping);
}

void release_hash_memory() {
  hash_memory_release();
  release_mapping(hash_mapping);
}

// ---- termination ----

void install_termination_handlers() {
  for (int signal_number : TERMINATION_SIGNALS) signal(signal_number, on_termination_signal);
}

// ---- stale segments ----

// The process id at the end of one of our names, -1 when the name is not ours.
int owner_of_name(const char *name) {
  const char *digits = nullptr;
  if (strncmp(name, HASH_PREFIX, strlen(HASH_PREFIX)) == 0) {
    digits = name + strlen(HASH_PREFIX);
  } else if (strncmp(name, LOAD_PREFIX, strlen(LOAD_PREFIX)) == 0) {
    digits = name + strlen(LOAD_PREFIX);
  } else if (strncmp(name, EXCHANGE_PREFIX, strlen(EXCHANGE_PREFIX)) == 0) {
    const char *separator = strchr(name, '_');
    if (separator) digits = separator + 1;
  }
  if (!digits || !*digits) return -1;
  for (const char *p = digits; *p; p++)
    if (*p < '0' || *p > '9') return -1;
  long pid = strtol(digits, nullptr, 10);
  return pid > 0 && pid < (1L << 30) ? (int)pid : -1;
}

void remove_if_stale(const char *directory, const char *name) {
  const int owner = owner_of_name(name);
  if (owner <= 0 || process_exists(owner)) return;
  char path[PATH_CHARS];
  snprintf(path, sizeof path, "%s/%s", directory, name);
  if (unlink(path) == 0) log_note("removed the stale shared memory %s", path);
}

// Segments of engines that were killed before they could remove them would hold their memory
// until the next reboot.
void remove_stale_segments() {
  for_each_directory_entry("/dev/shm", remove_if_stale);
  char mount[PATH_CHARS];
  if (find_hugetlbfs_mount(mount, sizeof mount)) for_each_directory_entry(mount, remove_if_stale);
}

// ---- children ----

int child_priority_level() { return child_priority >= 0 && child_priority <= 2 ? child_priority : 1; }

void log_child_start(int index) {
  const int own = own_process_id();
  log_note("       starting child");
  log_note("       -- hash size: %d", hash_mb);
  log_note("       -- shared file number: %d", shared_file_number);
  log_note("       -- number of processes: %d", process_count);
  log_note("       -- parent id: %d", own);
  log_note("       -- overridden parent id: %d", overridden_parent_id ? overridden_parent_id : own);
  log_note("       -- child number: %d", index);
}

// The child's command line is built afresh: the program's own argument and seven numbers.
bool start_child(int index) {
  log_child_start(index);
  const int own = own_process_id();
  const int numbers[7] = {hash_owner_id, process_count, hash_mb, shared_file_number, process_count, index, own};
  char texts[7][16];
  char *argv[9];
  argv[0] = (char *)program_path;
  for (int k = 0; k < 7; k++) {
    snprintf(texts[k], sizeof texts[k], "%d", numbers[k]);
    argv[k + 1] = texts[k];
  }
  argv[8] = nullptr;
  log_note("       -- full command line: %s %s %s %s %s %s %s %s", argv[0], texts[0], texts[1], texts[2], texts[3],
           texts[4], texts[5], texts[6]);
  int fd = -1;
  const int pid = spawn_self_with_pipe(argv, &fd);
  if (pid <= 0) {
    send_info_string("Child %d could not be started (%s); searching with fewer processes.", index, strerror(errno));
    return false;
  }
  child_pids[index] = pid;
  child_pipes[index] = fd;
  if (!set_process_priority(pid, child_priority_level()))
    log_note("the system refused the priority of child %d (raising priority needs privilege)", index);
  return true;
}

void forget_child(int index) {
  close_descriptor(child_pipes[index]);
  child_pipes[index] = -1;
  child_pids[index] = 0;
}

// A child whose full pipe was not read from for the writer's whole stall time has stopped
// reading (stopped, hung or gone). Waiting for it again would slow every later command, so it is
// ended now; the search goes on without it until the next restart of the pool starts a full set.
void drop_child(int index) {
  const int pid = child_pids[index];
  const bool had_ended = child_has_ended(pid);
  if (!had_ended) {
    kill_child(pid);
    reap_child(pid, REAP_TIMEOUT_MS);
  }
  forget_child(index);
  send_info_string("Child %d %s; searching with one process fewer.", index,
                   had_ended ? "has ended" : "stopped reading its commands and was ended");
}

// Waits until every running child shows the wanted status. A child that has ended counts as
// gone; one that does not answer in time is killed. Neither can hang the main process.
void wait_for_children(int32_t wanted, uint32_t timeout_ms, const char *what) {
  const uint32_t start = tick_count();
  for (;;) {
    bool all = true;
    for (int i = 1; i < children_started; i++) {
      if (child_pids[i] == 0 || child_status(i) == wanted) continue;
      if (child_has_ended(child_pids[i])) {
        if (wanted == CHILD_READY) send_info_string("Child %d ended before it was ready.", i);
        forget_child(i);
        continue;
      }
      all = false;
    }
    if (all) return;
    if ((uint32_t)(tick_count() - start) >= timeout_ms) break;
    sleep_ms(WAIT_PASS_MS);
  }
  for (int i = 1; i < children_started; i++) {
    if (child_pids[i] == 0 || child_status(i) == wanted) continue;
    send_info_string("Child %d did not %s in time and was stopped.", i, what);
    kill_child(child_pids[i]);
    reap_child(child_pids[i], REAP_TIMEOUT_MS);
    forget_child(i);
  }
}

void clear_status_words() {
  for (int i = 0; i < MAX_PROCESSES; i++) set_child_status(i, 0);
}

void stop_children() {
  send_to_children("quit");
  wait_for_children(CHILD_EXITED, EXIT_TIMEOUT_MS, "quit");
  clear_status_words();
  for (int i = 1; i < children_started; i++) {
    if (child_pids[i] == 0) continue;
    reap_child(child_pids[i], REAP_TIMEOUT_MS);
    forget_child(i);
  }
  children_started = 0;
}

void start_children() {
  for (int i = 0; i < MAX_PROCESSES; i++) {
    child_pids[i] = 0;
    child_pipes[i] = -1;
  }
  children_started = process_count;
  for (int i = process_count - 1; i >= 1; i--) start_child(i);
  wait_for_children(CHILD_READY, READY_TIMEOUT_MS, "get ready");
  clear_status_words();
}

// The settings a new generation of children needs, where they differ from the start values.
void pass_settings_on() {
  static const char *const PIECE_NAMES[PIECE_CP_SLOTS] = {
      "White Pawn", "Black Pawn", "White Knight", "Black Knight",
      "White King Bishop", "Black King Bishop", "White Queen Bishop", "Black Queen Bishop",
      "White Rook", "Black Rook", "White Queen", "Black Queen"};
  if (multipv != 1) send_to_children("setoption name MultiPV value %d", multipv);
  if (slave_mode != 0) send_to_children("slave mode %d", slave_mode);
  if (multipv_cp != 20000) send_to_children("setoption name MultiPV_cp value %d", multipv_cp);
  if (cpu_usage != 100) send_to_children("setoption name CPU Usage value %d", cpu_usage);
  if (nalimov_cache_mb != 1) send_to_children("setoption name NalimovCache value %d", nalimov_cache_mb);
  if (nalimov_path[0]) send_to_children("setoption name NalimovPath value %s", nalimov_path);
  if (preserve_analysis) send_to_children("setoption name Preserve Analysis value true");
  for (int k = 0; k < PIECE_CP_SLOTS; k++)
    if (piece_cp[k] != 0) send_to_children("setoption name %s cp value %d", PIECE_NAMES[k], piece_cp[k]);
  if (rook_endgame_scaling != 100) send_to_children("setoption name Rook Endgame Scaling value %d", rook_endgame_scaling);
}

void format_names() {
  snprintf(hash_name, sizeof hash_name, "%s%d", HASH_PREFIX, hash_owner_id);
  // The separator keeps (12, 345) and (1, 2345) apart: no engine opens another's area.
  snprintf(exchange_name, sizeof exchange_name, "%s%d_%d", EXCHANGE_PREFIX, shared_file_number, exchange_owner_id);
  log_note("       -- shared synchronization file: %s", hash_name);
  log_note("       -- shared exchange file: %s", exchange_name);
}

// A child cannot report anything: without its memory it can only end, and the main process
// sees it gone.
void set_up_child() {
  format_names();
  if (!open_hash_memory() || !open_exchange_area()) _exit(1);
  clear_hash_table();
}

// The prepared memory becomes the hash memory, under its name and with what it holds.
bool adopt_prepared_memory(int megabytes) {
  Mapping &m = prepared_mapping;
  if (!m.base || m.bytes != (uint64_t)megabytes << 20) return false;
  // The hash mapping is the prepared one under the hash memory's name; the name is entered
  // before the rename makes it, and the prepared name forgotten only once it is gone.
  hash_mapping = m;
  if (m.on_file) {
    const int directory_length = (int)(strrchr(m.path, '/') - m.path);
    snprintf(hash_mapping.path, sizeof hash_mapping.path, "%.*s/%s", directory_length, m.path, hash_name);
  } else {
    snprintf(hash_mapping.path, sizeof hash_mapping.path, "/%s", hash_name);
  }
  enter_owned_name(hash_mapping);
  const bool done =
      m.on_file ? rename(m.path, hash_mapping.path) == 0 : rename_shared_segment(m.path, hash_mapping.path);
  if (!done) {
    forget_owned_name(hash_mapping);
    hash_mapping = Mapping{};
    discard_prepared_hash_memory();
    return false;
  }
  forget_owned_name(m);
  m = Mapping{};
  if (!attach_hash_memory(true)) return false;
  // A new start for the ages, as with a cleared memory; the entries keep theirs.
  set_hash_age(0);
  return true;
}

bool set_up_main(int megabytes, int previous) {
  const int own = own_process_id();
  process_count = cpu_count < max_cpus ? cpu_count : max_cpus;
  if (process_count < 1) process_count = 1;
  exchange_owner_id = own;
  hash_owner_id = overridden_parent_id ? overridden_parent_id : own;
  format_names();
  bool mapped = overridden_parent_id && open_hash_memory();
  if (overridden_parent_id && !mapped) {
    // No engine's memory under that id (it has gone, or the id was never an engine's): from
    // here on this is an ordinary engine, with its own hash and the options that size it.
    send_info_string("The hash memory of process %d cannot be opened; running as an ordinary engine with its own hash.",
                     overridden_parent_id);
    overridden_parent_id = 0;
    hash_owner_id = own;
    format_names();
  }
  if (!mapped) mapped = prepared_adopted = adopt_prepared_memory(megabytes);
  discard_prepared_hash_memory();
  if (!mapped) mapped = create_main_hash_memory(megabytes, previous);
  // Children could not open a private block.
  if (!hash_mapping.base) process_count = 1;
  if (!create_exchange_area()) {
    send_info_string("The exchange area cannot be created (%s); searching in one process.", strerror(errno));
    process_count = 1;
  }
  start_children();
  pass_settings_on();
  return mapped;
}

void restart_main() {
  stop_children();
  release_hash_memory();
  release_exchange_area();
}

}  // namespace

void discard_prepared_hash_memory() {
  if (prepared_mapping.base) release_mapping(prepared_mapping);
}

bool setup_processes(int megabytes) {
  const int previous = hash_mb;
  if (megabytes > HASH_MB_ADDRESS_LIMIT) megabytes = HASH_MB_ADDRESS_LIMIT;
  if (megabytes < 1) megabytes = 1;
  hash_mb = megabytes;
  bool mapped = true;
  if (is_child) {
    set_up_child();
  } else {
    if (shared_file_number != 0) {
      restart_main();
    } else {
      remove_stale_segments();
      install_termination_handlers();
    }
    mapped = set_up_main(megabytes, previous);
  }
  shared_file_number++;
  if (setup_count != 0) send_info_string("Children restarted.");
  setup_count++;
  return mapped;
}

void *prepare_hash_memory(int megabytes) {
  discard_prepared_hash_memory();
  if (is_child || megabytes < 1 || megabytes > HASH_MB_ADDRESS_LIMIT) {
    errno = ENOMEM;
    return nullptr;
  }
  char name[NAME_CHARS];
  snprintf(name, sizeof name, "%s%d", LOAD_PREFIX, own_process_id());
  if (!create_hash_memory(prepared_mapping, name, megabytes)) return nullptr;
  return prepared_mapping.base;
}

bool setup_processes_on_prepared_memory() {
  if (!prepared_mapping.base) return false;
  prepared_adopted = false;
  setup_processes((int)(prepared_mapping.bytes >> 20));
  return prepared_adopted;
}

void release_processes() {
  discard_prepared_hash_memory();
  release_hash_memory();
  if (is_child && exchange_mapping.base) set_child_status(process_index, CHILD_EXITED);
  release_exchange_area();
}

void mark_child_ready() {
  if (is_child) set_child_status(process_index, CHILD_READY);
}

void apply_child_priority() {
  if (is_child) return;
  for (int i = 1; i < children_started; i++)
    if (child_pids[i] && !set_process_priority(child_pids[i], child_priority_level()))
      log_note("the system refused the priority of child %d (raising priority needs privilege)", i);
}

void send_to_children(const char *format, ...) {
  if (process_count <= 1 || is_child || children_started <= 1) return;
  char line[COMMAND_CHARS + 1];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // A line too long for the buffer is cut; it still ends in exactly one line feed.
  if (length > (int)sizeof line - 2) length = (int)sizeof line - 2;
  if (length > 0 && line[length - 1] == '\n') length--;
  line[length++] = '\n';
  for (int i = 1; i < children_started; i++)
    if (child_pipes[i] >= 0 && !write_to_pipe(child_pipes[i], line, (size_t)length)) drop_child(i);
}

// As notices: a bare line that is no UCI would confuse the GUI.
void report_api_error(const char *call, unsigned error_code) {
  send_info_string("ERROR: API        = %s", call);
  send_info_string("       error code = %d", (int)error_code);
  send_info_string("       message    = %s", strerror((int)error_code));
}

void note_child_input(const char *line) {
  static int fd = -2;
  if (!is_child) return;
  if (fd == -2) {
    fd = -1;
    const char *directory = getenv("ZELVO_TEST_CHILD_INPUT");
    if (directory && *directory) {
      char path[PATH_CHARS];
      snprintf(path, sizeof path, "%s/child.%d.%d.txt", directory, shared_file_number - 1, process_index);
      fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
  }
  if (fd < 0) return;
  char text[COMMAND_CHARS + 2];
  int length = snprintf(text, sizeof text, "%s\n", line);
  if (length > (int)sizeof text - 1) length = (int)sizeof text - 1;
  if (write(fd, text, (size_t)length) < 0) return;
}
