// Temporary: searches the node with the PV search under a null window until its own search exists.
#include "search/node_searches.h"

#include "search/pv_search.h"

int search_scout_deep_w(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_w(beta - 1, beta, depth, 0, r, 0);
}
int search_scout_deep_b(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_b(beta - 1, beta, depth, 0, r, 0);
}
