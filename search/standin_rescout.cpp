// Temporary: searches the node with the PV search under a null window until its own search exists.
#include "search/node_searches.h"

#include "search/pv_search.h"

int search_rescout_w(int beta, int depth, uint8_t in_check, PlyRecord* r, int) {
  return search_pv_w(beta - 1, beta, depth, in_check, r, 0);
}
int search_rescout_b(int beta, int depth, uint8_t in_check, PlyRecord* r, int) {
  return search_pv_b(beta - 1, beta, depth, in_check, r, 0);
}
