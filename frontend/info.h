// Info lines of the root lines and the principal-variation text walked from the hash table.
#pragma once
#include <cstddef>
#include <cstdint>

struct RootMove;
struct PlyRecord;

// "cp N" inside +-8000, "mate N" beyond (moves to mate, negative when the side to move is mated).
const char* score_text(int score);
// "" for no hits, else "tbhits N " (the count is kept in fourteenths).
const char* tbhits_text(uint64_t tb_hits);
// Internal depth (half plies, offset 6) as shown to the user, at least 1.
int display_depth(int internal_depth);

// Formats the info line of one root line with the given time and node figures.
void format_pv_info(char* out, size_t size, const RootMove& line, int line_index, int multipv,
                    uint64_t time, uint64_t nodes);

// Sends the info line of a root line: live takes the current time and node count (end of a
// search), otherwise the figures stored with the line.
void send_pv_info(const RootMove& line, int line_index, bool live);

// Walks the principal variation from the hash table, starting at `start` (the record of the
// current position) with `side` to move, and returns its coordinate text (a static buffer).
// The position is the same after the call as before.
const char* build_pv_text(int side, uint64_t first_move, PlyRecord* start, int walk_moves,
                          int html_moves, bool with_first, char* html, bool green_first, bool red_first);

// True when `square` is where the previous move landed and that move cost the side to move more
// than 50 centipawns of static evaluation (a recapture is forced).
bool pv_mark_test(int square, const PlyRecord* record);
