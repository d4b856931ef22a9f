#include "frontend/options.h"

#include "frontend/globals.h"
#include "frontend/output.h"

namespace {
// Address behind the UCI_EngineAbout option.
const char ENGINE_ABOUT_ADDRESS[] = "https://zelvo.example.org";

const char *const PIECE_CP_NAMES[PIECE_CP_SLOTS] = {
    "White Pawn", "Black Pawn", "White Knight", "Black Knight",
    "White King Bishop", "Black King Bishop", "White Queen Bishop", "Black Queen Bishop",
    "White Rook", "Black Rook", "White Queen", "Black Queen"};
}  // namespace

void send_option_list() {
  send_line("option name UCI_Query type button");
  if (overridden_parent_id == 0) send_line("option name Hash type spin min 2 max 4096 default 32");
  send_line("option name Log type check default false");
  send_line("option name xLog type check default false");
  if (overridden_parent_id == 0)
    send_line("option name Max CPUs type spin min 1 max %d default %d", MAX_PROCESSES, MAX_PROCESSES);
  send_line("option name CPU Usage type spin min 1 max 100 default 100");
  send_line("option name NalimovPath type string default <empty>");
  send_line("option name NalimovCache type spin min 1 max 256 default 1");
  send_line("option name NalimovUsage type combo default Rarely var Frequently var Normally var Rarely var Never");
  send_line("option name Main Process Priority type combo default Inherit var Normal var BelowNormal var Low var Inherit");
  send_line("option name Child Process Priority type combo default BelowNormal var Normal var BelowNormal var Low");
  send_line("option name Use Large Pages type check default false");
  send_line("option name Always Score Main Move type check default false");
  send_line("option name Display Upperbounds type check default false");
  send_line("option name Preserve Analysis type check default false");
  send_line("option name Clear Hash type button");
  send_line("option name Hash File type string default <empty>");
  send_line("option name Save Hash type button");
  send_line("option name Load Hash type button");
  send_line("option name Ponder type check default false");
  send_line("option name MultiPV type spin default 1 min 1 max %d", 256);
  send_line("option name MultiPV_cp type spin default 20000 min 0 max 20000");
  send_line("option name TC Buffer type spin default %d min 0 max 120", tc_buffer);
  send_line("option name TC Normal Move Time type spin default %d min 1 max 10000", tc_normal_move_time);
  send_line("option name TC Max Move Time type spin default %d min 1 max 10000", tc_max_move_time);
  for (const char *name : PIECE_CP_NAMES)
    send_line("option name %s cp type spin default 0 min -1000 max 1000", name);
  send_line("option name Rook Endgame Scaling type spin default 100 min 0 max 1000");
  send_line("option name UCI_LimitStrength type check default false");
  send_line("option name UCI_Elo type spin default %d min 1200 max 2400", 1200);
  send_line("option name UCI_EngineAbout type string default %s", ENGINE_ABOUT_ADDRESS);
}

// Waiting for the option handler: every setting keeps its start value until then.
void handle_setoption(const char *text) {}
