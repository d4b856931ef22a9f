// The aspiration windows of one iteration.
#include <algorithm>

#include "search/ply_record.h"
#include "search/root_driver.h"

bool first_window = false;
uint64_t last_sample_move = 0;
uint64_t last_sample_key = 0;
int last_sample_ply = 256;

void run_aspiration(int depth, int previous_score, int lines, int lowest_score,
                    int (*root_search)(int alpha, int beta, int depth)) {
  last_sample_move = 0;
  last_sample_ply = 256;
  if (depth >= 6 && lines <= 1 && previous_score >= -500 && previous_score <= 500) {
    int lower = std::max(previous_score - 15, lowest_score - 1);
    int upper = lower + 27;
    int step = 20;
    first_window = true;
    for (;;) {
      const int r = root_search(lower, upper, depth);
      // Ends once the result lies strictly inside the window, or below lowest_score, where no
      // widening is attempted.
      if ((lower < r && r < upper) || r < lowest_score) break;
      first_window = false;
      // The first widening moves the failing side by 15, later ones by 40, 80 and so on. For
      // example, with a previous score of 100 the window is 85..112, and a result of 120 moves the
      // upper bound to 127.
      const int w = step == 20 ? 15 : step;
      if (r >= upper) upper += w;
      else lower -= w;
      step *= 2;
    }
  } else {
    root_search(std::max(lowest_score - 1, 1 - MATE_VALUE), MATE_VALUE - 1, depth);
  }
}

