#include "search/gain_tables.h"

int8_t gain_table_w[65536];
int8_t gain_table_b[65536];
int16_t capture_gain_w[8][64];
int16_t capture_gain_b[8][64];
