/*
 * Routes every zero-window and check entry point to the PV search with the one-point window beta -
 * 1 .. beta, so these nodes run the full PV node logic. Each passes node_kind 0. The check
 * variants pass in_check 1, the scout variants 0.
 */
#include "search/pv_search_standins.h"

#include "search/pv_search.h"

// The rescout keeps the caller's check state; its last argument is ignored.
int search_rescout_w(int beta, int depth, uint8_t in_check, PlyRecord* r, int) {
  return search_pv_w(beta - 1, beta, depth, in_check, r, 0);
}
int search_rescout_b(int beta, int depth, uint8_t in_check, PlyRecord* r, int) {
  return search_pv_b(beta - 1, beta, depth, in_check, r, 0);
}
// The two uint32_t and two int arguments are dropped, so whatever the caller passes there has no
// effect.
int search_scout_w(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_w(beta - 1, beta, depth, 0, r, 0);
}
int search_scout_b(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_b(beta - 1, beta, depth, 0, r, 0);
}
int search_scout_deep_w(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_w(beta - 1, beta, depth, 0, r, 0);
}
int search_scout_deep_b(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_b(beta - 1, beta, depth, 0, r, 0);
}
int search_check_w(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_w(beta - 1, beta, depth, 1, r, 0);
}
int search_check_b(int beta, int depth, PlyRecord* r, uint32_t, uint32_t, int, int) {
  return search_pv_b(beta - 1, beta, depth, 1, r, 0);
}
// The shallow variants drop their last int the same way.
int search_scout_shallow_w(int beta, int depth, PlyRecord* r, int) { return search_pv_w(beta - 1, beta, depth, 0, r, 0); }
int search_scout_shallow_b(int beta, int depth, PlyRecord* r, int) { return search_pv_b(beta - 1, beta, depth, 0, r, 0); }
int search_check_shallow_w(int beta, int depth, PlyRecord* r, int) { return search_pv_w(beta - 1, beta, depth, 1, r, 0); }
int search_check_shallow_b(int beta, int depth, PlyRecord* r, int) { return search_pv_b(beta - 1, beta, depth, 1, r, 0); }
