// Auto-play's verdict line: the material sum and the result text.
#include <cstdio>
#include <cstdlib>

#include "search/best_move.h"

int auto_play_material_sum(const AutoPlayMaterial& m) {
  // Minors count 3, rooks 5, queens 9, and pawns nothing; one knight and one rook give 8.
  return 3 * (m.white_minors + m.black_minors) + 5 * m.rooks + 9 * m.queens;
}

void auto_play_result(char* out, int size, bool has_move, int score, bool drawn_by_rule,
                      const AutoPlayMaterial& m) {
  // For example, bishop against knight gives 6 with equal minors, so a score below 250 reads as
  // drawn.
  const bool bare_minors = auto_play_material_sum(m) <= 9 && std::abs(score) < 250 && m.pawns == 0 &&
                           m.rooks == 0 && m.queens == 0 && std::abs(m.white_minors - m.black_minors) <= 1;
  if (!has_move || drawn_by_rule || bare_minors) std::snprintf(out, size, "00");
  else std::snprintf(out, size, "%d", score);
}

