// The UCI options: the list sent after "uci" and the setoption handler.
#pragma once

void send_option_list();
// Handles the text after "setoption name ".
void handle_setoption(const char *text);
