// The UCI options: the list sent after "uci" and the setoption handler.
#pragma once

void send_option_list();
// Handles the text after "setoption name ". Options that restart the processes or free
// memory wait while a search runs.
void handle_setoption(const char *text);
// Carries out the options that waited for the end of a search.
void handle_deferred_options();
