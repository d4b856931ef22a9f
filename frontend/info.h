// Info lines of the root lines and the principal-variation text walked from the hash table.
#pragma once
#include <cstddef>
#include <cstdint>

struct RootMove;
struct PlyRecord;

// Moves to mate of a mate score (beyond +-8000): positive when the side whose score it is
// mates, negative when it is mated.
int mate_moves(int score);
// "cp N" inside +-8000, "mate N" beyond (moves to mate, negative when the side to move is mated).
const char* score_text(int score);
// "" for no hits, else "tbhits N " (the count is kept in fourteenths).
const char* tbhits_text(uint64_t tb_hits);
// Internal depth (half plies, offset 6) as shown to the user, at least 1.
int display_depth(int internal_depth);

// Formats the summary line of one pass over the root moves: depth as shown, time (never 0),
// nodes, speed and the table hits when there were any; no blank at its end.
void format_iteration_summary(char* out, size_t size, int shown_depth, uint64_t time, uint64_t nodes,
                              uint64_t tb_hits);

// Formats the info line of one root line with the given time and node figures.
void format_pv_info(char* out, size_t size, const RootMove& line, int line_index, int multipv,
                    uint64_t time, uint64_t nodes);

// Sends the info line of a root line: live takes the current time and node count (end of a
// search), otherwise the figures stored with the line.
void send_pv_info(const RootMove& line, int line_index, bool live);

// Walks the principal variation from the hash table and returns its coordinate text (a static
// buffer). `start` is the record of the position before `first_move`, which `side` plays; a
// first move of 0 stands for a move of `side` that is already made on the board, so the walk
// goes on from the present position with the other side to move. The position is the same
// after the call as before.
const char* build_pv_text(int side, uint64_t first_move, PlyRecord* start, int walk_moves,
                          int html_moves, bool with_first, char* html, bool green_first, bool red_first);

// The same walk for the HTML form of a line alone (the log's rows): the search sees nothing of
// it, no evaluation, no learning, no move made counted, so the log never changes the search.
// Its first move is never marked.
void build_pv_html(int side, uint64_t first_move, PlyRecord* start, int walk_moves, int html_moves, bool with_first,
                   char* html, bool green_first, bool red_first);

// True when `square` is where the previous move landed and that move cost the side to move more
// than 50 centipawns of static evaluation (a recapture is forced).
bool pv_mark_test(int square, const PlyRecord* record);

// The score of a sample line from the root side's view: "icp --" (root side to move at the
// record) or "icp N ++" (the opponent) when the score only reached the bound, else "icp N".
const char* icp_text(int score, int bound, const PlyRecord* record);

// The line of a sample from the root down to `target`, whose move is `move`, in coordinates
// (a static buffer): the moves each record searches, "*" after a move whose node had a single
// reply or a singular hash move, and the verdict words. `kind` 3 (a first root line) has no
// verdict prefix; a re-searched root move gets "isbetter " without `verdict`, with it "isworse "
// when the root side is to move at the target and "ismuchbetter " after the root move when the
// opponent is.
// With an HTML buffer (HTML_PV_CHARS) the same line in figurine form for the HTML log: the
// target's move (`figurine` its text) green or red by `green`, forced moves brown, and move
// numbers before the moves whose distance to the target has the parity `parity`.
const char* build_sample_text(int kind, bool verdict, const PlyRecord* target, uint64_t move,
                              const char* figurine = nullptr, char* html = nullptr, int parity = 0,
                              bool green = false);
