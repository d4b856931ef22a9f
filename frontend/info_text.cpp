// The texts of the info lines: scores, tablebase hits, depths and the line itself.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frontend/info.h"
#include "search/root_search.h"

namespace {
constexpr int MATE_LIMIT = 8000;
constexpr int MATE_SCORE = 8160;
}  // namespace

int mate_moves(int score) {
  if (score > MATE_LIMIT) return (MATE_SCORE - score) / 2 + 1;
  const int moves = (-MATE_SCORE - score) / 2;
  // Mated at the root itself (no move left) is shown as mated in one, not in zero.
  return moves == 0 ? -1 : moves;
}

const char* score_text(int score) {
  static char text[32];
  if (score > MATE_LIMIT || score < -MATE_LIMIT) std::snprintf(text, sizeof text, "mate %d", mate_moves(score));
  else std::snprintf(text, sizeof text, "cp %d", score);
  return text;
}

const char* tbhits_text(uint64_t tb_hits) {
  static char text[40];
  if (tb_hits == 0) return "";
  std::snprintf(text, sizeof text, "tbhits %" PRIu64 " ", tb_hits / 14);
  return text;
}

void format_iteration_summary(char* out, size_t size, int shown_depth, uint64_t time, uint64_t nodes,
                              uint64_t tb_hits) {
  std::snprintf(out, size, "info depth %d time %" PRIu64 " nodes %" PRIu64 " nps %" PRIu64 " %s", shown_depth, time,
                nodes, nodes * 1000 / time, tbhits_text(tb_hits));
  // The table hits' text ends in the blank that a following "pv" needs; here nothing follows.
  const size_t length = std::strlen(out);
  if (length > 0 && out[length - 1] == ' ') out[length - 1] = 0;
}

int display_depth(int internal_depth) {
  int depth = internal_depth / 2 - 3;
  return depth < 1 ? 1 : depth;
}

void format_pv_info(char* out, size_t size, const RootMove& line, int line_index, int multipv,
                    uint64_t time, uint64_t nodes) {
  if (time == 0) time = 1;  // a record that never stored a score has no time yet
  const char* bound = line.lower ? " lowerbound" : line.upper ? " upperbound" : "";
  char multipv_text[24] = "";
  if (multipv != 1) std::snprintf(multipv_text, sizeof multipv_text, " multipv %d", line_index + 1);
  // A root without a legal move has no line: its side is mated already ("mate 0", not mated in
  // one) or stalemated, and the line ends before the "pv" word that would name no move.
  const bool no_line = line.pv[0] == 0;
  const char* score = no_line && line.score < -MATE_LIMIT ? "mate 0" : score_text(line.score);
  std::snprintf(out, size,
                "info%s depth %d score %s%s time %" PRIu64 " nodes %" PRIu64 " nps %" PRIu64 " %spv %.*s",
                multipv_text, display_depth(line.depth), score, bound, time, nodes, nodes * 1000 / time,
                tbhits_text(line.tb_hits), (int)sizeof line.pv, line.pv);
  const size_t length = std::strlen(out);
  if (no_line && length >= 4 && std::strcmp(out + length - 4, " pv ") == 0) out[length - 4] = 0;
}
