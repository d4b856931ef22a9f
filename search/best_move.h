// The end of a go: "bestmove" with the ponder move, or in auto-play the move played on the game.
#pragma once
#include <cstdint>

// Prints the best move once per go (later calls only log it), remembers the position after the
// predicted reply for the next go's time allocation and tells the children to stop, however the
// go ended; in auto-play mode plays the move (the children too) and prints the summary line with
// its draw verdict, or says that the side to move has no legal move and plays nothing.
void send_best_move();

// Auto-play's verdict on the game after the engine's move: the score as text, or "00" when the
// engine's own rules call the game drawn.
struct AutoPlayMaterial {
  int white_minors, black_minors;  // knights and bishops
  int rooks, queens, pawns;        // both colours
};
void auto_play_result(char* out, int size, bool has_move, int score, bool drawn_by_rule,
                      const AutoPlayMaterial& material);
int auto_play_material_sum(const AutoPlayMaterial& material);
