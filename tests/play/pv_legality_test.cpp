// Every principal variation the engine prints, and its best and ponder moves, are legal move
// sequences: replayed here with the slow reference generator, not the engine's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_session.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "tools/reference_moves.h"

namespace {

template <int Us> Move find_legal(const std::string& text) {
  reference::MoveList list;
  reference::legal_moves<Us>(list, [](Move) {});
  for (int i = 0; i < list.count; i++) {
    char t[8];
    write_move_text(list.moves[i], t);
    if (text == t) return list.moves[i];
  }
  return 0;
}

// Empty when every move is legal in turn, else the first move that is not.
std::string first_illegal(const std::string& fen, const std::vector<std::string>& moves) {
  if (!parse_fen(fen.c_str())) return "(fen)";
  int side = side_to_move;
  for (const std::string& text : moves) {
    Move m = side == WHITE ? find_legal<WHITE>(text) : find_legal<BLACK>(text);
    if (!m) return text;
    UndoRecord undo;
    if (side == WHITE) make_move<WHITE>(m, &undo);
    else make_move<BLACK>(m, &undo);
    side ^= 1;
  }
  return "";
}

std::vector<std::string> words_after(const std::string& line, const std::string& key) {
  std::vector<std::string> words;
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return words;
  std::istringstream in(line.substr(at + key.size() + 2));
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::vector<std::string> sample_positions(int count) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(ZELVO_SHARED_DIR) + "/data/positions.epd");
  std::string line;
  for (int n = 0; std::getline(in, line) && (int)fens.size() < count; n++)
    if (!line.empty() && line[0] != '#' && n % 97 == 0) fens.push_back(line);
  return fens;
}

TEST(PvLegality, EveryPrintedLineReplays) {
  const int slow = std::string(ZELVO_RUN_PREFIX).empty() ? 1 : 8;
  EngineSession e;
  e.send("uci");
  ASSERT_FALSE(e.read_until("uciok", 10000 * slow).empty());
  e.send("setoption name MultiPV value 2");
  int lines_checked = 0;
  for (const std::string& fen : sample_positions(slow > 1 ? 4 : 12)) {
    e.send("position fen " + fen);
    e.send("go depth 3");
    auto lines = e.read_until("bestmove", 60000 * slow);
    ASSERT_FALSE(lines.empty()) << fen;
    for (const std::string& l : lines) {
      if (starts_with(l, "info") && l.find(" pv ") != std::string::npos) {
        EXPECT_EQ(first_illegal(fen, words_after(l, "pv")), "") << fen << "\n" << l;
        lines_checked++;
      }
    }
    std::vector<std::string> best = words_after(" " + lines.back(), "bestmove");
    if (best.size() == 3) best.erase(best.begin() + 1);  // "move ponder reply"
    EXPECT_EQ(first_illegal(fen, best), "") << fen << "\n" << lines.back();
  }
  EXPECT_GT(lines_checked, slow > 1 ? 8 : 24);
}

}  // namespace
