// The HTML log: its head, the board diagram and the rows of lines and samples.
#include "frontend/html_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "frontend/info.h"
#include "frontend/globals.h"
#include "frontend/log_file.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "position/fen.h"
#include "position/position.h"
#include "search/go.h"
#include "search/ply_record.h"
#include "search/root_driver.h"
#include "search/root_search.h"

FILE *html_log = nullptr;
char html_pv_row[HTML_ROW_CHARS];
char html_failed_row[HTML_ROW_CHARS];
uint64_t html_failed_move = 0;
char html_pending_sample[HTML_SAMPLE_ROW_CHARS];
int html_max_depth = 0;

namespace {

// Where to get the chess font the page is drawn with.
const char FONT_ADDRESS[] = "https://zelvo.example.org/fonts";
constexpr uint64_t LINE_ROW_DELAY_MS = 200;
constexpr int LINE_ROW_MIN_DEPTH = 12;

// The diagram's block of rows is open (its font tag is closed at the end of the search).
bool search_block_open = false;
LogName html_log_name = {"HTML log file", ""};

// Appends to a fixed buffer; text that does not fit is cut, the buffer stays terminated.
void append(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void append(char *buffer, size_t size, const char *format, ...) {
  const size_t used = strlen(buffer);
  if (used + 1 >= size) return;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(buffer + used, size - used, format, arguments);
  va_end(arguments);
}

// Every write of the page goes through here: a write that fills the stream's buffer is tried
// at once and can fail inside fputs.
void write_text(const char *text) {
  if (html_log && fputs(text, html_log) == EOF) drop_failed_log(&html_log, html_log_name, errno);
}

void write_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
void write_format(const char *format, ...) {
  char text[HTML_SAMPLE_ROW_CHARS];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  write_text(text);
}

void flush_page() { flush_log(&html_log, html_log_name); }

// Shown depth of an internal depth in the rows.
int row_depth(int depth) { return depth / 2 - 3; }

// The score of a root line from White's view (root lines score for the side to move there).
int white_view(int score) { return side_to_move == BLACK ? -score : score; }

void centipawn_text(int v, char *text, size_t size) {
  const int a = std::abs(v);
  snprintf(text, size, "%s%d.%02d", v < 0 ? "-" : "+", a / 100, a % 100);
}

// A score of `colour`'s view shown from White's: "#n" for a mate, n counted in moves as the
// info lines count them, negative when Black mates; else the centipawns.
void white_score_text(int score, int colour, char *text, size_t size) {
  const int sign = colour == BLACK ? -1 : 1;
  if (score > MATE_THRESHOLD || score < -MATE_THRESHOLD) snprintf(text, size, "#%d", sign * mate_moves(score));
  else centipawn_text(sign * score, text, size);
}

void depth_cell(char *row, size_t size, int depth, int width, bool take_depth) {
  if (depth > html_max_depth) {
    if (take_depth) html_max_depth = depth;
    append(row, size, "<font style=\"width:%dpx\">%d</font>", width, row_depth(depth));
  } else {
    append(row, size, "<font style=\"width:%dpx\"></font>", width);
  }
}

void time_cell(char *row, size_t size, uint64_t milliseconds) {
  char time[32];
  html_time_text(milliseconds, time, sizeof time);
  append(row, size, "<font style=\"width:76px\">%s</font>", time);
}

void write_row(char *row) {
  write_text(row);
  row[0] = 0;
}

void write_head(const char *program) {
  char suffix[128];
  html_title_suffix(program, suffix, sizeof suffix);
  const time_t now = time(nullptr);
  char date[64];
  struct tm local;
  asctime_r(localtime_r(&now, &local), date);
  // The diagram's glyphs are single bytes of the font's code page, not UTF-8.
  write_format("<HTML><HEAD><TITLE>Zelvo%s, %s</TITLE>\n", suffix, date);
  write_text("<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n");
  write_text("</HEAD>\n");
  write_text("<BODY style=\"font-family:Chess Alpha 2;font-size:18px\">\n");
  ProcessorFacts processor;
  read_processor_facts(&processor);
  char clock[32] = "";
  if (processor.mhz) snprintf(clock, sizeof clock, "%d MHz", processor.mhz);
  uint64_t total_mb = 0, available_mb = 0;
  read_memory_facts(&total_mb, &available_mb);
  write_format(
      "<font style=\"font-family:Times New Roman;font-size:14px\">-- Make sure that Alpha2 chess font is "
      "installed: %s</font><br><br>\n",
      FONT_ADDRESS);
  write_format(
      "<font style=\"font-family:Times New Roman;font-size:18px\">%d processors, %s, %s, %s, %llu mb "
      "RAM</font><br><br>\n",
      processor_count(), architecture_text(), clock, processor.name, (unsigned long long)total_mb);
  flush_page();
}

// ---- the diagram ----

const unsigned char RANK_LABELS[8] = {0xAC, 0x93, 0xA3, 0x24, 0x25, 0x5E, 0x26, 0x2A};  // ranks 1 .. 8

// Glyph of a square by piece code (0 empty, 2.. the pieces) on a dark and a light square.
struct SquareGlyph {
  unsigned char dark, light;
};
const SquareGlyph SQUARE_GLYPHS[14] = {
    {0x23, 0x27}, {0x23, 0x27},  // empty (codes 0 and 1 hold no piece)
    {0xCB, 0xCA}, {0xEB, 0xEA},  // pawns, White then Black
    {0xC3, 0xC2}, {0xE3, 0xE2},  // knights
    {0xC1, 0xC0}, {0xE1, 0xE0},  // bishops
    {0xC5, 0xC4}, {0xE5, 0xE4},  // rooks
    {0xC7, 0xC6}, {0xE7, 0xE6},  // queens
    {0xC9, 0xC8}, {0xE9, 0xE8},  // kings
};

unsigned char square_glyph(int square) {
  const int code = word_code(position.at(square));
  const bool dark = (file_of(square) & 1) == (rank_of(square) & 1);
  const SquareGlyph &g = SQUARE_GLYPHS[code < 14 ? code : 0];
  return dark ? g.dark : g.light;
}

// The material one side has more of, queens first: "m", "l", "j", "k", "i" for White, the
// capitals for Black.
void write_material_balance() {
  static const int CODES[5] = {WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT, WHITE_PAWN};
  static const char WHITE_LETTERS[] = "mljki", BLACK_LETTERS[] = "MLJKI";
  // At most 15 letters a side: every piece but the king, more than the other side has.
  char white[40] = "", black[40] = "";
  for (int i = 0; i < 5; i++)
    for (int n = count_squares(position.bitboards[CODES[i]]) - count_squares(position.bitboards[CODES[i] + 1]);
         n > 0; n--)
      append(white, sizeof white, "%c", WHITE_LETTERS[i]);
  for (int i = 0; i < 5; i++)
    for (int n = count_squares(position.bitboards[CODES[i] + 1]) - count_squares(position.bitboards[CODES[i]]);
         n > 0; n--)
      append(black, sizeof black, "%c", BLACK_LETTERS[i]);
  write_format("<font style=\"font-size:16px\">%s`:`%s</font>", white, black);
}

void write_rank_notes(int r, const char *driver_text) {
  if (r == 7) {
    char fen[96];
    board_to_fen(fen);
    write_format("<font style=\"font-family:Times New Roman;font-size:15px\">%s</font>", fen);
  } else if (r == 6) {
    write_material_balance();
  } else if (r == 5) {
    write_text(driver_text);
  } else if (r <= 3 && html_move_rows[3 - r][0]) {
    write_format("<font style=\"font-size:16px\">%.*s</font>", (int)sizeof html_move_rows[0],
                 html_move_rows[3 - r]);
  }
  if (r == 0 && pondering && target_time < NO_TIME_LIMIT) write_text("`!?");
}

}  // namespace

void html_title_suffix(const char *program, char *suffix, size_t size) {
  const char *base = program;
  for (const char *p = program; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  char collected[96] = "";
  size_t length = 0;
  for (const char *p = base; *p && *p != '.';) {
    if (strncasecmp(p, "zelvo", 5) == 0) {
      length = 0;
      p += 5;
      continue;
    }
    const char c = *p++;
    if (c == ' ') continue;
    // The name goes into the page's markup: characters with a meaning there are left out.
    if (c == '<' || c == '>' || c == '&' || c == '"') continue;
    if (length + 1 < sizeof collected) collected[length++] = c;
  }
  collected[length] = 0;
  snprintf(suffix, size, "%s%s", length ? " " : "", collected);
}

void html_time_text(uint64_t milliseconds, char *text, size_t size) {
  const uint64_t seconds = milliseconds / 1000;
  if (seconds >= 3600)
    snprintf(text, size, "%d:%02d:%02d", (int)(seconds / 3600), (int)(seconds / 60 % 60), (int)(seconds % 60));
  else
    snprintf(text, size, "%d:%02d", (int)(seconds / 60), (int)(seconds % 60));
}

const char *html_score_text(int score, int bound, const PlyRecord *record, int colour) {
  static char text[32];
  white_score_text(score, colour, text, sizeof text);
  if (score == bound) append(text, sizeof text, (ply_index(record) & 1) ? "`--" : "`!");
  return text;
}

int html_move_number(int plies, int root_side) {
  // A game that starts with Black to move (a FEN) counts as if White had moved before it, so
  // that every White move begins a new number.
  const int game_plies = game_ply_count + ((game_ply_count ^ root_side) & 1);
  return (plies + game_plies) / 2 + 1;
}

void keep_figurine_text(PlyRecord *record, uint64_t m, bool check, int side) {
  snprintf(record->move_figurine, sizeof record->move_figurine, "%s",
           figurine_move_text_checked(m, position.state(), check, side));
}

bool open_html_log(const char *program) {
  // Each opening starts a new page; the one still open is ended first rather than left open.
  close_html_log();
  html_log = create_numbered_log("log", "html", 0, html_log_name.file, sizeof html_log_name.file);
  if (!html_log) return false;
  search_block_open = false;
  write_head(program);
  return true;
}

void close_html_log() {
  if (!html_log) return;
  if (search_block_open) write_text("</font>\n");
  search_block_open = false;
  write_text("\n</BODY></HTML>\n");
  close_log(&html_log, html_log_name);
}

void write_html_diagram(const char *driver_text) {
  if (!html_log) return;
  // A search that ended without its end (a jump out of a test search) leaves its block open.
  if (search_block_open) write_text("</font>\n");
  write_text("\n[zzzzzzzz]<br>\n");
  const int border_rank = side_to_move == WHITE ? 1 : 6;
  for (int r = 7; r >= 0; r--) {
    char squares[10];
    squares[0] = (char)RANK_LABELS[r];
    for (int file = 0; file < 8; file++) squares[1 + file] = (char)square_glyph(r * 8 + file);
    squares[9] = 0;
    write_text(squares);
    write_text(r == border_rank ? "~'" : "\\'");
    write_rank_notes(r, driver_text);
    write_text("<br>\n");
  }
  write_text("{ABCDEFGH}<br><br>\n<font style=\"font-size:16px\">\n");
  search_block_open = true;
  flush_page();
}

void prepare_html_row(uint64_t move, int depth, int score, uint64_t elapsed, const char *html) {
  html_failed_move = move;
  html_failed_row[0] = 0;
  depth_cell(html_failed_row, sizeof html_failed_row, depth, 35, false);
  char score_text[32];
  centipawn_text(white_view(score), score_text, sizeof score_text);
  append(html_failed_row, sizeof html_failed_row, "<font style=\"width:76px\">%s--</font>", score_text);
  time_cell(html_failed_row, sizeof html_failed_row, elapsed);
  append(html_failed_row, sizeof html_failed_row, "%.*s<br>\n", HTML_PV_CHARS, html);
}

void write_html_line_row(const RootMove &line, int line_index) {
  (void)line_index;
  if (!html_log || line.depth <= LINE_ROW_MIN_DEPTH || line.lower || line.upper) return;
  const bool late = line.time >= LINE_ROW_DELAY_MS;
  if (html_pv_row[0] && late) write_text(html_pv_row);
  if (!same_move(line.move, html_failed_move) && html_failed_row[0]) {
    if (line.depth > html_max_depth) html_max_depth = line.depth;
    write_text(html_failed_row);
  }
  html_pv_row[0] = 0;
  html_failed_row[0] = 0;

  depth_cell(html_pv_row, sizeof html_pv_row, line.depth, 35, true);
  char score[32];
  white_score_text(line.score, side_to_move, score, sizeof score);
  append(html_pv_row, sizeof html_pv_row, "<font style=\"width:76px\">%s</font>", score);
  time_cell(html_pv_row, sizeof html_pv_row, line.time);
  append(html_pv_row, sizeof html_pv_row, "%.*s<br>\n", (int)sizeof line.html_pv, line.html_pv);
  html_pending_sample[0] = 0;

  if (late) {
    write_row(html_pv_row);
    flush_page();
  } else if (!same_move_with_promotion(ply_stack[1].move, root_moves[0].move)) {
    // A quick line waits to be replaced only while the root is still on its best move.
    html_pv_row[0] = 0;
  }
}

void write_html_sample_row(const char *line, const char *score, const char *separator, const char *continuation) {
  if (!html_log) return;
  if (html_pv_row[0]) write_row(html_pv_row);
  char row[HTML_SAMPLE_ROW_CHARS] = "";
  depth_cell(row, sizeof row, iteration_depth, 207, true);
  append(row, sizeof row, "%.*s`(`%.*s`)%.*s%.*s<br>\n", HTML_PV_CHARS, line, 32, score, 8, separator, HTML_PV_CHARS,
         continuation);
  write_text(row);
  flush_page();
}

void reset_html_rows() {
  html_max_depth = 0;
  html_pv_row[0] = 0;
}

void finish_html_search() {
  if (!html_log) return;
  if (html_pending_sample[0]) write_text(html_pending_sample);
  if (html_pv_row[0]) write_row(html_pv_row);
  if (search_block_open) write_text("</font>\n");
  search_block_open = false;
  flush_page();
}
