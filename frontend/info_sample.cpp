// The texts of the kelm dialect's "info sample" lines.
#include <cstdio>
#include <cstring>

#include "frontend/info.h"
#include "position/move.h"
#include "search/ply_record.h"
#include "search/root_driver.h"

namespace {
// Node mark of a record whose node had a single reply or a singular hash move.
constexpr int FORCED_NODE_MARK = 4;
}  // namespace

const char* icp_text(int score, int bound, const PlyRecord* record) {
  static char text[32];
  const bool root_side = ply_index(record) & 1;
  if (root_side) {
    if (score == bound) std::snprintf(text, sizeof text, "icp --");
    else std::snprintf(text, sizeof text, "icp %d", score);
  } else {
    std::snprintf(text, sizeof text, score == bound ? "icp %d ++" : "icp %d", -score);
  }
  return text;
}

const char* build_sample_text(int kind, bool verdict, const PlyRecord* target, uint64_t move) {
  static char text[PLY_STACK_SIZE * 8 + 32];
  const int target_ply = ply_index(target);
  const bool root_side_at_target = target_ply & 1;
  size_t used = 0;
  auto append = [&](const char* piece) {
    used += std::snprintf(text + used, sizeof text - used, "%s", piece);
    if (used >= sizeof text) used = sizeof text - 1;
  };
  text[0] = 0;
  if (kind != 3) append(!verdict ? "isbetter " : root_side_at_target ? "isworse " : "");
  for (int p = 1; p <= target_ply && p < PLY_STACK_SIZE; p++) {
    const Move m = p == target_ply ? move : ply_stack[p].move;
    if (!m) break;
    append(move_text(m));
    if (ply_stack[p].extension == FORCED_NODE_MARK && sample_output) append("*");
    append(" ");
    if (p == 1 && verdict && !root_side_at_target) append("ismuchbetter ");
  }
  if (used > 1 && text[used - 1] == ' ') text[used - 1] = 0;
  return text;
}
