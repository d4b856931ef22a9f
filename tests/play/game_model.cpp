#include "game_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "position/fen.h"
#include "position/make_move.h"
#include "search/node_hook.h"
#include "tools/reference_moves.h"

namespace {

template <int Us> std::vector<std::string> reference_texts() {
  reference::MoveList list;
  reference::legal_moves<Us>(list, [](Move) {});
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; i++) {
    char t[8];
    write_move_text(list.moves[i], t);
    texts.push_back(t);
  }
  return texts;
}

template <int Us> Move reference_move_of(const std::string& text) {
  reference::MoveList list;
  reference::legal_moves<Us>(list, [](Move) {});
  for (int i = 0; i < list.count; i++) {
    char t[8];
    write_move_text(list.moves[i], t);
    if (text == t) return list.moves[i];
  }
  return 0;
}

// Sets the test process's own position to the game; false when the FEN is refused.
bool set_up(const std::string& fen) {
  node_countdown = INT64_MAX / 2;  // the reference generator's makes never reach the node hook
  testing::internal::CaptureStdout();
  const bool taken = parse_fen(fen.c_str());
  testing::internal::GetCapturedStdout();
  return taken;
}

// Plays a move text on the test process's position when it is legal there. A promotion
// written without its piece is a queen's.
bool play_text(std::string text) {
  const int us = side_to_move;
  Move m = reference_move(us, text);
  if (!m && text.size() == 4) m = reference_move(us, text + "q");
  if (!m) return false;
  UndoRecord undo;
  if (us == WHITE) make_move<WHITE>(m, &undo);
  else make_move<BLACK>(m, &undo);
  side_to_move ^= 1;
  return true;
}

void replay(const GameModel& game) {
  set_up(game.fen);
  for (const std::string& m : game.moves) play_text(m);
}

std::string written_fen() {
  char text[128];
  board_to_fen(text);
  return text;
}

}  // namespace

Move reference_move(int side, const std::string& text) {
  return side == WHITE ? reference_move_of<WHITE>(text) : reference_move_of<BLACK>(text);
}

GameModel::GameModel() : fen(START_FEN) {}

bool GameModel::apply_position(const std::string& sent) {
  // The engine drops the blanks at the end of the line first.
  std::string line = sent;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const size_t moves_at = line.find("moves ");
  size_t fen_at = line.find("fen");
  if (fen_at != std::string::npos && moves_at != std::string::npos && fen_at > moves_at) fen_at = std::string::npos;
  std::string new_fen = START_FEN;
  if (fen_at != std::string::npos) {
    const size_t begin = std::min(line.size(), fen_at + 4);
    // As the engine cuts it: the FEN ends before the blank in front of "moves ".
    const size_t end = moves_at == std::string::npos ? line.size() : moves_at - 1;
    if (!set_up(line.substr(begin, end > begin ? end - begin : 0))) return false;
    new_fen = written_fen();
  }
  fen = new_fen;
  moves.clear();
  set_up(fen);
  if (moves_at == std::string::npos) return true;
  std::istringstream in(line.substr(moves_at + 6));
  std::string text;
  while (in >> text) {
    if (text.size() < 4 || text.size() > 5 || !play_text(text)) break;
    moves.push_back(text);
  }
  return true;
}

bool GameModel::play(const std::string& move) {
  replay(*this);
  if (move.size() < 4 || move.size() > 5 || !play_text(move)) return false;
  moves.push_back(move);
  return true;
}

std::vector<std::string> GameModel::legal_moves() const {
  replay(*this);
  return side_to_move == WHITE ? reference_texts<WHITE>() : reference_texts<BLACK>();
}

std::string GameModel::command() const {
  std::string line = "position fen " + fen;
  if (!moves.empty()) line += " moves";
  for (const std::string& m : moves) line += " " + m;
  return line;
}

bool best_move_fits(const GameModel& game, const std::string& move) {
  const std::vector<std::string> legal = game.legal_moves();
  if (move == "0000") return legal.empty();
  return std::find(legal.begin(), legal.end(), move) != legal.end();
}
