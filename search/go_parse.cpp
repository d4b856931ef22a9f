// The go-line parser: tokens into a GoRequest, without touching any global.
#include "search/go.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_GO_LINE = 8192;

// A decimal number as the dispatcher reads it, saturated to the int range instead of overflowing.
int read_int(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

int64_t read_int64(const char* text) { return std::strtoll(text, nullptr, 10); }

// "depth 7" is internal 20, "depth 7.5" and "depth 7,5" are 21 (a half ply more).
int read_depth_limit(const char* text) {
  double x = std::strtod(text, nullptr);
  if (std::strstr(text, ",5")) x += 0.5;
  // Deeper than any iteration is as good as unlimited; the clamp keeps the cast defined.
  if (!(x >= -3.0)) x = -3.0;
  if (x > 1000.0) x = 1000.0;
  return (int)((x + 3.0) * 2.0);
}

// The lowest score a line must beat to be shown. The aspiration windows are built around it, so
// it is held between the default (no minimum) and the best mate score.
int read_min_score(const char* text) {
  const int score = read_int(text);
  return score < DEFAULT_MIN_SCORE ? DEFAULT_MIN_SCORE : score > MATE_VALUE - 1 ? MATE_VALUE - 1 : score;
}

// Auto-play bounds each move by nodes as well: 300 * 2^(depth_limit / 2), saturated.
int64_t goe_node_limit(int depth_limit) {
  int exponent = depth_limit / 2;
  if (exponent > 54) return NO_NODE_LIMIT;
  return (int64_t)300 << exponent;
}

}  // namespace

void parse_go_line(const char* line, int side, MoveTextParser parse_move, GoRequest& out) {
  out = GoRequest{};
  char buffer[MAX_GO_LINE];
  std::strncpy(buffer, line, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;

  const int TOKENS_MAX = MAX_GO_LINE / 2 + 1;
  static const char* tokens[TOKENS_MAX];
  int count = 0;
  char* save = nullptr;
  for (char* t = strtok_r(buffer, " \t\r\n", &save); t && count < TOKENS_MAX;
       t = strtok_r(nullptr, " \t\r\n", &save))
    tokens[count++] = t;
  if (count == 0) return;
  out.goe_mode = std::strcmp(tokens[0], "goe") == 0;

  bool white = side == 0;
  int i = 1;
  // The number after a token; a token at the very end of the line reads as 0.
  auto number = [&]() -> const char* { return i + 1 < count ? tokens[++i] : "0"; };
  for (; i < count; i++) {
    const char* t = tokens[i];
    auto is = [t](const char* word) { return std::strcmp(t, word) == 0; };
    if (is("winc") || is("wtime") || is("binc") || is("btime")) {
      bool for_white = t[0] == 'w';
      // A clock of the side not to move is skipped; its number is then an ignored token.
      if (for_white != white) continue;
      int value = read_int(number());
      if (t[1] == 'i') {
        out.increment = value;
      } else {
        out.clock_time = value;
        out.clock_given = true;
      }
      out.contempt = for_white ? 15 : -15;
    } else if (is("minscore")) {
      out.min_score = read_min_score(number());
    } else if (is("depth")) {
      out.depth_limit = read_depth_limit(number());
      if (out.goe_mode) out.node_limit = goe_node_limit(out.depth_limit);
    } else if (is("iternodes")) {
      out.iteration_node_limit = read_int64(number());
    } else if (is("nodes")) {
      int64_t n = read_int64(number());
      out.node_limit = n > 2100 ? n - 2000 : 100;
    } else if (is("mate")) {
      number();
    } else if (is("infinite") || is("ponder")) {
      out.pondering = true;
    } else if (is("playmode")) {
      out.play_mode = true;
    } else if (is("movestogo")) {
      out.moves_to_go = read_int(number());
    } else if (is("movetime")) {
      int n = read_int(number());
      out.move_time = n > 30 ? n - 20 : 10;
    } else if (is("id")) {
      out.go_id = read_int(number());
      out.go_id_given = true;
    } else if (is("contempt")) {
      out.contempt = read_int(number());
    } else if (is("date")) {
      out.hash_age_index = read_int(number()) & 3;
    } else if (is("slave")) {
      out.slave_count = read_int(number());
      out.slave_given = true;
    } else if (parse_move) {
      uint64_t move = parse_move(t);
      // The list ends at its first 0, so it holds at most MAX_SEARCH_MOVES; extras are dropped.
      if (move && out.search_move_count < MAX_SEARCH_MOVES)
        out.search_moves[out.search_move_count++] = move;
    }
  }
}

int strength_depth_limit(int elo) {
  static const int ELO_BOUNDS[] = {1420, 1620, 1800, 1960, 2100, 2220, 2320, 2410,
                                   2490, 2560, 2620, 2675, 2725, 2770, 2810};
  int depth = 2;
  for (int bound : ELO_BOUNDS) {
    if (elo < bound) return depth;
    depth += 2;
  }
  return depth;
}
