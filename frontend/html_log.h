// The HTML log: a page for a browser with a chess font, with a board diagram at the start of
// each search and one row per reported line, per failed-low main move and per sample line.
// In the page's texts a grave accent (0x60) is a glyph of the chess font.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RootMove;
struct PlyRecord;

// The open page, or null: with no page every writer here does nothing.
extern FILE *html_log;

constexpr int HTML_ROW_CHARS = 1024;
constexpr int HTML_SAMPLE_ROW_CHARS = 2048;
constexpr int HTML_PV_CHARS = 512;     // the HTML form of a line (a RootMove's html_pv)
constexpr int HTML_PV_FULL_CHARS = 412; // no move is added to a line's HTML form from this length on

// Rows that wait to be written (an empty text when none).
extern char html_pv_row[HTML_ROW_CHARS];          // the last reported line
extern char html_failed_row[HTML_ROW_CHARS];      // a main move that failed low
extern uint64_t html_failed_move;
extern char html_pending_sample[HTML_SAMPLE_ROW_CHARS];  // the PV search's latest sample row
// Deepest internal depth whose number the page already shows; later rows of it get an empty cell.
extern int html_max_depth;

// Creates the next numbered page of today ("log.<Mon_DD>.<n>.html") and writes its head; the
// title carries what follows the product name in `program`'s file name. A page still open is
// ended and closed first. False when no file could be created (the log stays closed).
bool open_html_log(const char *program);
// Ends the page and closes it (nothing when it is closed).
void close_html_log();

// The title's suffix: a blank and the characters of the program's file name after the product
// name, up to the first "." (blanks left out), or empty.
void html_title_suffix(const char *program, char *suffix, size_t size);

// "m:ss", or "h:mm:ss" from one hour on.
void html_time_text(uint64_t milliseconds, char *text, size_t size);
// A score as the page shows it ("+1.05", "-0.20", "#3", "#-2") from White's view, `colour`
// being the side whose view the score has; "`--" (odd ply index) or "`!" (even) follow when
// the score only reached `bound`. A static text.
const char *html_score_text(int score, int bound, const PlyRecord *record, int colour);

// Number of the move played `plies` half moves after the root, whose side to move is
// `root_side`, counting the moves of the game before the root.
int html_move_number(int plies, int root_side);

// Keeps the figurine text of the move m just made from `record` (checking or not) in the
// record, where the sample rows read the moves of their line.
void keep_figurine_text(PlyRecord *record, uint64_t m, bool check, int side);

// Diagram of the game position at the start of a search, with the root's text beside it.
void write_html_diagram(const char *driver_text);
// The row of a main move that failed low; written when the next line is not that move.
void prepare_html_row(uint64_t move, int depth, int score, uint64_t elapsed, const char *html);
// The row of a reported line (not live): written at once after 200 ms, earlier ones wait.
void write_html_line_row(const RootMove &line, int line_index);
// A sample row: the line, its score, a separator and the continuation.
void write_html_sample_row(const char *line, const char *score, const char *separator, const char *continuation);

// At the start of a search: no depth shown yet, no line waiting.
void reset_html_rows();
// At the end of a search: the rows still waiting and the end of the search's block.
void finish_html_search();
