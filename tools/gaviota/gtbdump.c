/* gtbdump FILE: writes the Gaviota tablebases' score of every position of the three-piece
 * tables kqk, krk, kpk, kbk, knk (White: king and the piece, Black: king), White to move and
 * Black to move, in the engine's units, as 16-bit little-endian numbers:
 *   [table 0..4][side to move 0..1][white king][piece][black king]
 * A win with mate in n moves is 8160 - 2n, mated in m moves 2m - 8160, a draw 0; 32767 marks a
 * position that is not legal (two men on a square, kings touching, a pawn on rank 1 or 8, the
 * side not to move in check) and 32766 one the tables do not answer. */
#include <gtb-probe.h>
#include <stdio.h>
#include <stdlib.h>

enum { NOT_LEGAL = 32767, NO_ANSWER = 32766 };

static int touching(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

static int score_of(unsigned stm, int wk, int sq, int bk, unsigned char piece) {
  unsigned wsq[3] = {(unsigned)wk, (unsigned)sq, tb_NOSQUARE}, bsq[2] = {(unsigned)bk, tb_NOSQUARE};
  unsigned char wpc[3] = {tb_KING, piece, tb_NOPIECE}, bpc[2] = {tb_KING, tb_NOPIECE};
  unsigned info = 0, plies = 0;
  if (wk == sq || wk == bk || sq == bk || touching(wk, bk)) return NOT_LEGAL;
  if (piece == tb_PAWN && (sq < 8 || sq >= 56)) return NOT_LEGAL;
  if (!tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, wsq, bsq, wpc, bpc, &info, &plies)) return NO_ANSWER;
  if (info == tb_FORBID) return NOT_LEGAL;
  if (info == tb_DRAW) return 0;
  if (info != tb_WMATE && info != tb_BMATE) return NO_ANSWER;
  /* plies to mate from the position: odd when the side to move mates. */
  if ((info == tb_WMATE) == (stm == tb_WHITE_TO_MOVE)) return 8160 - 2 * (int)((plies + 1) / 2);
  return 2 * (int)(plies / 2) - 8160;
}

int main(int argc, char **argv) {
  static const unsigned char pieces[5] = {tb_QUEEN, tb_ROOK, tb_PAWN, tb_BISHOP, tb_KNIGHT};
  const char **paths;
  FILE *out;
  if (argc != 2) {
    fprintf(stderr, "usage: gtbdump FILE\n");
    return 2;
  }
  paths = tbpaths_add(tbpaths_init(), GAVIOTA_TABLES);
  tb_init(0, tb_CP4, paths);
  tbcache_init(16 * 1024 * 1024, 0);
  if (tb_availability() == 0) {
    fprintf(stderr, "gtbdump: no Gaviota tables in %s\n", GAVIOTA_TABLES);
    return 1;
  }
  out = fopen(argv[1], "wb");
  if (!out) return 1;
  for (int t = 0; t < 5; t++)
    for (unsigned stm = 0; stm < 2; stm++)
      for (int wk = 0; wk < 64; wk++)
        for (int sq = 0; sq < 64; sq++)
          for (int bk = 0; bk < 64; bk++) {
            int s = score_of(stm, wk, sq, bk, pieces[t]);
            fputc(s & 0xff, out);
            fputc((s >> 8) & 0xff, out);
          }
  tbcache_done();
  tb_done();
  tbpaths_done(paths);
  return fclose(out) == 0 ? 0 : 1;
}
