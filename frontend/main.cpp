#include "frontend/startup.h"

#if defined(__i386__)
#include <unistd.h>

#include "cpucheck/cpu_check.h"

// The 32-bit program runs only where POPCNT exists. The check has to come before anything
// else, including the static initialisers of the other subsystems, which are built with
// POPCNT: a constructor of the highest priority runs before every ordinary initialiser.
// It ends the process silently, before any output or file exists.
__attribute__((constructor(101))) static void require_popcnt() {
  if (!cpu_has_popcnt()) _exit(1);
}
#endif

int main(int argc, char **argv) { engine_main(argc, argv); }
