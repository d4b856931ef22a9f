// The zero-window, re-search and in-check node searches, with the signatures the PV, root and
// node searches call, and their colour-generic forms.
#pragma once
#include <cstdint>

#include "search/ply_record.h"

// The re-search takes the check state as an argument and, unlike the scout and check searches,
// takes no excluded move, node flags or parent step.
int search_rescout_w(int beta, int depth, uint8_t in_check, PlyRecord* record, int tactical_credit);
int search_rescout_b(int beta, int depth, uint8_t in_check, PlyRecord* record, int tactical_credit);
int search_scout_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit);
int search_scout_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit);
int search_scout_deep_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags,
                        int parent_step, int tactical_credit);
int search_scout_deep_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags,
                        int parent_step, int tactical_credit);
// The in-check search shares the scout signature, so search_zero_window_child can pass it the same
// arguments.
int search_check_w(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit);
int search_check_b(int beta, int depth, PlyRecord* record, uint32_t excluded, uint32_t node_flags, int parent_step,
                   int tactical_credit);
// The shallow forms take only beta, depth, record and credit, so search_zero_window_child drops
// the flags and parent step for them.
int search_scout_shallow_w(int beta, int depth, PlyRecord* record, int tactical_credit);
int search_scout_shallow_b(int beta, int depth, PlyRecord* record, int tactical_credit);
int search_check_shallow_w(int beta, int depth, PlyRecord* record, int tactical_credit);
int search_check_shallow_b(int beta, int depth, PlyRecord* record, int tactical_credit);

// Colour-generic forms.
template <int Us> inline int search_rescout(int beta, int depth, uint8_t in_check, PlyRecord* r, int credit) {
  // Us is a template constant, so each instantiation reduces to one direct call: 0 reaches the _w
  // function, and any other value reaches the _b one.
  return Us == 0 ? search_rescout_w(beta, depth, in_check, r, credit) : search_rescout_b(beta, depth, in_check, r, credit);
}
template <int Us>
inline int search_scout(int beta, int depth, PlyRecord* r, uint32_t ex, uint32_t flags, int step, int credit) {
  return Us == 0 ? search_scout_w(beta, depth, r, ex, flags, step, credit)
                 : search_scout_b(beta, depth, r, ex, flags, step, credit);
}
template <int Us>
inline int search_scout_deep(int beta, int depth, PlyRecord* r, uint32_t ex, uint32_t flags, int step, int credit) {
  return Us == 0 ? search_scout_deep_w(beta, depth, r, ex, flags, step, credit)
                 : search_scout_deep_b(beta, depth, r, ex, flags, step, credit);
}
template <int Us>
inline int search_check(int beta, int depth, PlyRecord* r, uint32_t ex, uint32_t flags, int step, int credit) {
  return Us == 0 ? search_check_w(beta, depth, r, ex, flags, step, credit)
                 : search_check_b(beta, depth, r, ex, flags, step, credit);
}
template <int Us> inline int search_scout_shallow(int beta, int depth, PlyRecord* r, int credit) {
  return Us == 0 ? search_scout_shallow_w(beta, depth, r, credit) : search_scout_shallow_b(beta, depth, r, credit);
}
template <int Us> inline int search_check_shallow(int beta, int depth, PlyRecord* r, int credit) {
  return Us == 0 ? search_check_shallow_w(beta, depth, r, credit) : search_check_shallow_b(beta, depth, r, credit);
}

// The zero-window child search by the depth band of its new depth d (d >= 2) and its check state.
template <int Us>
inline int search_zero_window_child(int beta, int d, bool in_check, PlyRecord* child, int parent_step, int credit,
                                    uint32_t flags) {
  // Bands are 2 to 5 shallow, 6 to 11 scout and 12 and up deep; for example, d = 3 in check goes
  // to search_check_shallow and d = 8 not in check goes to search_scout.
  if (d <= 5) return in_check ? search_check_shallow<Us>(beta, d, child, credit) : search_scout_shallow<Us>(beta, d, child, credit);
  // Check is tested before depth 12, so a node in check takes search_check at every depth from 6
  // and never the deep form; the excluded move passed here is always 0.
  if (in_check) return search_check<Us>(beta, d, child, 0, flags, parent_step, credit);
  // d = 12 not in check is the first depth sent to search_scout_deep.
  if (d >= 12) return search_scout_deep<Us>(beta, d, child, 0, flags, parent_step, credit);
  return search_scout<Us>(beta, d, child, 0, flags, parent_step, credit);
}
