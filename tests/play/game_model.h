// What the engine should hold after the "position" and "play" lines it was given, worked out
// with the slow reference generator instead of the engine's own position command: a refused
// FEN changes nothing, a move list ends at the first move that is not legal where it stands.
#pragma once
#include <string>
#include <vector>

#include "position/move.h"

struct GameModel {
  std::string fen;                 // as the engine's FEN writer gives it
  std::vector<std::string> moves;  // the moves that were legal, in coordinate notation

  GameModel();
  // A "position" line as the engine should carry it out; false when its FEN is refused.
  bool apply_position(const std::string& line);
  // A "play" move: played when legal (true), else nothing changes.
  bool play(const std::string& move);
  // The legal moves where the game stands, as the engine writes them.
  std::vector<std::string> legal_moves() const;
  // A position command that gives the same game.
  std::string command() const;
};

// The legal move of `side` in the test process's own position that the text names
// (0 when none), found with the reference generator.
Move reference_move(int side, const std::string& text);

// A bestmove reply is right when it names a legal move, or "0000" when there is none.
bool best_move_fits(const GameModel& game, const std::string& move);
