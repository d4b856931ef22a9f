// tbprobe [-c MB] PATH [FEN...]: registers the tables of the directory list PATH (as the
// NalimovPath setting), prints "max N" (the largest piece count found), then for each FEN
// "hit SCORE" or "miss". A broken table file is left out with the engine's info string line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/globals.h"
#include "tablebase/tb_services.h"
#include "tools/tb_fen.h"

int main(int argc, char **argv) {
  int arg = 1;
  unsigned cache_mb = 8;
  if (arg + 1 < argc && !strcmp(argv[arg], "-c")) {
    cache_mb = unsigned(atoi(argv[arg + 1]));
    arg += 2;
  }
  if (arg >= argc) {
    fprintf(stderr, "usage: tbprobe [-c MB] PATH [FEN...]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
  snprintf(nalimov_path, sizeof nalimov_path, "%s", argv[arg++]);
  tb_set_cache_size(cache_mb);
  printf("max %d\n", tb_reinit());
  for (; arg < argc; arg++) {
    const int side = tb_place_fen(argv[arg]);
    int score = 0;
    if (side >= 0 && tb_probe(&score, side)) {
      printf("hit %d\n", score);
    } else {
      printf("miss\n");
    }
  }
  return 0;
}
