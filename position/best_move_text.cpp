// Coordinate text of the best root move. Its own file, so that only its users link the root search.
#include "position/move.h"
#include "search/root_search.h"

const char *best_move_text() {
  static char buf[8];
  write_move_text(root_moves[0].move, buf);
  return buf;
}
