#include "frontend/process_pool.h"

#include "frontend/globals.h"
#include "frontend/output.h"
#include "search/hash_table.h"

// Single-process form of the pool: the hash memory is the process's own and no child is
// started yet, so send_to_children has nobody to talk to.
bool setup_processes(int megabytes) {
  const int in_use = hash_mb;
  hash_mb = megabytes;
  process_count = 1;
  bool mapped = hash_memory_allocate((uint64_t)hash_mb);
  if (mapped) clear_hash_table();
  else hash_mb = in_use;  // a failed allocation leaves the old table in use
  shared_file_number++;
  if (setup_count != 0) send_info_string("Children restarted.");
  setup_count++;
  return mapped;
}

void release_processes() { hash_memory_release(); }

void send_to_children(const char *format, ...) {
  if (process_count <= 1 || is_child) return;
}
