// Benchmark: perft of the start position to depth 6 with the per-node checks off, through the
// perft program beside this one (reference generator, the engine's make and unmake).
// Prints the leaf count, the time and the nodes per second. Usage: perft_bench [depth]
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "position/fen.h"

int main(int argc, char **argv) {
  const int depth = argc > 1 ? atoi(argv[1]) : 6;
  std::string self = argv[0];
  std::string dir = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
  std::string cmd = "\"" + dir + "/perft\" \"" + START_FEN + "\" " + std::to_string(depth) +
                    " --no-checks 2>/dev/null";
  auto start = std::chrono::steady_clock::now();
  FILE *pipe = popen(cmd.c_str(), "r");
  if (!pipe) return 1;
  unsigned long long nodes = 0;
  char line[256];
  while (fgets(line, sizeof line, pipe)) nodes = strtoull(line, nullptr, 10);
  if (pclose(pipe) != 0) {
    fprintf(stderr, "perft failed\n");
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("perft start position depth %d: %llu nodes in %.2f s, %.0f nodes/s\n", depth, nodes, seconds,
         nodes / seconds);
  return 0;
}
