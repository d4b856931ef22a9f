#include "frontend/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "frontend/globals.h"
#include "platform/platform.h"
#include "search/go.h"

FILE *text_log = nullptr;
LogName text_log_name = {"Log file", ""};
uint32_t log_open_ticks = 0;
uint32_t last_log_second = 0;

// Formats the writer's arguments into a local buffer, cut to the buffer's size.
#define FORMAT_ARGUMENTS(buffer, format)                 \
  do {                                                   \
    va_list arguments;                                   \
    va_start(arguments, format);                         \
    vsnprintf(buffer, sizeof buffer, format, arguments); \
    va_end(arguments);                                   \
  } while (0)

void replace_control_characters(char *text) {
  for (; *text; text++)
    if ((unsigned char)*text < 0x20 || *text == 0x7f) *text = '?';
}

namespace {
// Ordinary output is for the GUI only: auto-play, a controller's slave search and the
// children keep quiet.
bool gui_output_enabled() { return !goe_mode && slave_count == 0 && !is_child; }

void write_stdout_line(const char *prefix, const char *text) {
  // Prefix, text and line end in one buffer, so the line goes out in a single write.
  char line[sizeof("info string ") + GUI_LINE_CHARS + 1];
  int length = snprintf(line, sizeof line - 1, "%s%s", prefix, text);
  if (length < 0) return;
  if (length > (int)sizeof line - 2) length = (int)sizeof line - 2;
  line[length] = 0;
  replace_control_characters(line);
  line[length] = '\n';
  write_stdout(line, (size_t)length + 1);
}

void log_text(const char *text) {
  if (!text_log) return;
  char line[LOG_LINE_CHARS + 1];
  snprintf(line, sizeof line, "%s", text);
  size_t length = strlen(line);
  if (length >= 2 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[length - 1] = 0;
  // A lone line feed is the engine's own empty line; anything else is shown as one line.
  if (strcmp(line, "\n") != 0) replace_control_characters(line);
  uint32_t seconds = (uint32_t)(tick_count() - log_open_ticks) / 1000u;
  // A line longer than the stream's buffer is written (and can fail) inside fprintf.
  const int written = seconds == last_log_second ? fprintf(text_log, "      %s\n", line)
                                                 : fprintf(text_log, "%4d  %s\n", (int)seconds, line);
  last_log_second = seconds;
  if (written < 0) drop_failed_log(&text_log, text_log_name, errno);
  else flush_log(&text_log, text_log_name);
}
}  // namespace

void log_line(const char *format, ...) {
  if (!text_log) return;
  char text[LOG_LINE_CHARS + 1];
  FORMAT_ARGUMENTS(text, format);
  log_text(text);
}

void log_note(const char *format, ...) {
  if (!text_log) return;
  char text[NOTE_CHARS + 1];
  FORMAT_ARGUMENTS(text, format);
  log_line("     %s", text);
}

void send_line(const char *format, ...) {
  char text[GUI_LINE_CHARS + 1];
  FORMAT_ARGUMENTS(text, format);
  if (gui_output_enabled()) write_stdout_line("", text);
  log_line("<<-- %s", text);
}

void send_info_string(const char *format, ...) {
  char text[GUI_LINE_CHARS + 1];
  FORMAT_ARGUMENTS(text, format);
  if (gui_output_enabled()) write_stdout_line("info string ", text);
  log_note("     %s", text);
}

void send_line_always(const char *format, ...) {
  char text[GUI_LINE_CHARS + 1];
  FORMAT_ARGUMENTS(text, format);
  if (!is_child) write_stdout_line("", text);
  log_note("!!!! %s", text);
}
