// Tablebase services that register no table: the engine runs, and never probes, until the
// tablebase code proper takes their place.
#include "tablebase/tb_services.h"

uint64_t tb_hits = 0;
int tb_max_pieces = 0;

int tb_probe(int *score, int side) { return 0; }

int tb_reinit() {
  tb_max_pieces = 0;
  return 0;
}

int tb_set_cache_size(unsigned megabytes) { return megabytes > 0; }
