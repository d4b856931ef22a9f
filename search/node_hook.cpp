#include "search/node_hook.h"

int64_t node_countdown = NODE_CHECK_INTERVAL;
uint64_t node_batches = 1;

void run_node_hook() {
  node_batches += 1;
  node_countdown += NODE_CHECK_INTERVAL;
}
