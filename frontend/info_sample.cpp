// The texts of the kelm dialect's "info sample" lines.
#include <cstdio>
#include <cstring>

#include "frontend/html_log.h"
#include "frontend/info.h"
#include "position/move.h"
#include "search/ply_record.h"
#include "search/root_driver.h"

namespace {
// Node mark of a record whose node had a single reply or a singular hash move.
constexpr int FORCED_NODE_MARK = 4;
}  // namespace

// The score arrives from the view of the side to move at the record. When the root side is to move
// (odd ply index), a score at the bound gives "icp --". Otherwise the score is negated for the
// root side's view: 35 at an even ply with a bound of 35 gives "icp -35 ++", and with another
// bound "icp -35".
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

namespace {

// The HTML form of the move of record q on the way to the target (see build_sample_text).
void append_html_sample_move(char* html, int q, int target_ply, const char* figurine, int parity, bool green) {
  const bool at_target = q == target_ply;
  // With target_ply 5 and parity 0, the moves of records 5, 3 and 1 get numbers; with parity 1,
  // those of 4 and 2 do.
  const bool numbered = ((target_ply - q) & 1) == parity;
  const bool forced = ply_stack[q].extension == FORCED_NODE_MARK;
  // A numbered move is followed by a grave accent, any other move by a blank.
  const char *open = "", *close = numbered ? "`" : " ";
  if (at_target) {
    open = green ? "<font style=\"color:green\">" : "<font style=\"color:red\">";
    close = green ? "`!</font>`" : "`?</font>`";
  } else if (forced) {
    open = "<font style=\"color:brown\">";
    close = numbered ? "</font>`" : "</font> ";
  }
  char number[24] = "";
  const int plies = q - 1;
  if (numbered) std::snprintf(number, sizeof number, "%d.", html_move_number(plies, ply_stack[1].side));
  else if (!html[0]) std::snprintf(number, sizeof number, "%d.>`", html_move_number(plies, ply_stack[1].side));
  const char* text = at_target ? figurine : ply_stack[q].move_figurine;
  const size_t used = std::strlen(html);
  // At most 15 characters of the figurine text are taken; a missing text writes nothing but the
  // colour and number parts.
  std::snprintf(html + used, HTML_PV_CHARS - used, "%s%s%.*s%s", open, number, 15, text ? text : "", close);
}

}  // namespace

const char* build_sample_text(int kind, bool verdict, const PlyRecord* target, uint64_t move, const char* figurine,
                              char* html, int parity, bool green) {
  static char text[PLY_STACK_SIZE * 8 + 32];
  const int target_ply = ply_index(target);
  const bool root_side_at_target = target_ply & 1;
  size_t used = 0;
  auto append = [&](const char* piece) {
    used += std::snprintf(text + used, sizeof text - used, "%s", piece);
    // Once the buffer is full, used stays at its last byte, so later pieces write only an empty
    // text and the line is cut, not overrun.
    if (used >= sizeof text) used = sizeof text - 1;
  };
  text[0] = 0;
  if (html) html[0] = 0;
  if (kind != 3) append(!verdict ? "isbetter " : root_side_at_target ? "isworse " : "");
  for (int p = 1; p <= target_ply && p < PLY_STACK_SIZE; p++) {
    const Move m = p == target_ply ? move : ply_stack[p].move;
    // A record with no move ends the line before the target.
    if (!m) break;
    append(move_text(m));
    if (ply_stack[p].extension == FORCED_NODE_MARK && sample_output) append("*");
    append(" ");
    if (p == 1 && verdict && !root_side_at_target) append("ismuchbetter ");
    if (html && std::strlen(html) < HTML_PV_FULL_CHARS) append_html_sample_move(html, p, target_ply, figurine, parity, green);
  }
  // Drops the blank after the last move; used > 1 keeps a lone character.
  if (used > 1 && text[used - 1] == ' ') text[used - 1] = 0;
  // Trailing grave accents are removed from the HTML form, as in the principal-variation walk.
  if (html) {
    size_t length = std::strlen(html);
    while (length > 0 && html[length - 1] == '`') html[--length] = 0;
  }
  return text;
}
