// The HTML log's side of the PV search: the line each node on the root's best line holds, and
// the sample rows that show how that line changes at the deep iterations. Everything here
// runs only while the HTML log is open.
#pragma once
#include <cstdint>

#include "search/ply_record.h"

// The node keeps its line for the HTML log: the log is open, the node is on a line the root
// is searching, and it is deep enough.
bool html_node_on(int depth, int node_kind);
// A node starts with no line and no best move text.
void html_node_start(const PlyRecord* record);
// The node's line buffer (HTML_PV_CHARS), which the sample lines may renew as well.
char* html_node_line(const PlyRecord* record);

// What the PV search knows after the search of one move (taken back again).
struct HtmlMoveResult {
  int node_kind;
  int depth;
  uint64_t move;        // the move searched
  uint64_t hash_move;
  uint64_t best_move;   // the best move before this one (0: none yet)
  int score;            // its result
  int alpha;            // the window before the result
  int entry_alpha;
  uint64_t key_after;   // the position key after the move
  bool line_renewed;    // a sample line has walked the move's line into the node's buffer
};

// The sample rows of a move that beat alpha, and then the node's line after a move that beat
// alpha or was the hash move. The move's figurine text is in record->move_figurine.
template <int Us> void html_after_move(PlyRecord* record, const HtmlMoveResult& r);
// The sample rows when the node takes an exact entry another search stored meanwhile.
template <int Us> void html_after_taken_entry(PlyRecord* record, const HtmlMoveResult& r, uint64_t entry_move,
                                              int entry_score);
