#!/usr/bin/env bash
# scripts/build-fast.sh [DIR]: builds engine64 alone (no tests, no tools) into DIR (default
# build-fast; a relative DIR is taken from the top of the tree) with link-time and profile-guided
# optimisation, for this machine's processor: an instrumented engine first searches a set of
# training positions, then the final engine is built with that profile; it is linked at a fixed
# address, so that its tables are addressed directly (about 2% faster than a position-independent
# engine). clang (with llvm-profdata) is used where installed, as its profile-guided build runs
# faster; g++ otherwise. It installs what is missing before it builds. Everything it prints goes to
# stderr, each stage announced, so a GUI that starts scripts/run.sh reads only the engine on stdout.
# The build is skipped when the sources and the compiler are the ones the existing engine was built
# from. ZELVO_JOBS=N sets the number of build jobs (by default, every processor).
set -euo pipefail
exec 3>&1 1>&2  # fd 3 keeps the caller's stdout; nothing here writes to it
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
dir=${1:-build-fast}
[[ $dir = /* ]] || dir=$root/$dir
stamp_file=$dir/sources.sha1

# What the engine is built from; the stamp file holds its digest and the compiler.
sources=(CMakeLists.txt scripts/build-fast.sh platform position eval search frontend tablebase cpucheck)
sources_digest() {
  (cd "$root" && find "${sources[@]}" -type f | LC_ALL=C sort | xargs cat | sha1sum | cut -d' ' -f1)
}
choose_compiler() {
  compiler=g++ c_compiler=gcc
  if command -v clang++ >/dev/null && command -v llvm-profdata >/dev/null; then compiler=clang++ c_compiler=clang; fi
}

# A GUI that starts scripts/run.sh waits for this check: when no source file is newer than the
# stamp, the sources are not read at all. A newer one is compared by its contents (and the stamp
# touched when they are the same), so a file saved unchanged costs no build.
up_to_date() {
  [ -x "$dir/engine64" ] && [ -f "$stamp_file" ] || return 1
  local recorded
  recorded=$(<"$stamp_file")
  [ "${recorded##* }" = "$compiler" ] || return 1
  [ -z "$(cd "$root" && find "${sources[@]}" -type f -newer "$stamp_file" -print -quit)" ] && return 0
  [ "$recorded" = "$(sources_digest) $compiler" ] || return 1
  touch "$stamp_file"
}

choose_compiler
if up_to_date; then
  say "$dir/engine64 is up to date"
  exit 0
fi
"$root/scripts/deps.sh" --fast
choose_compiler  # clang may be new
jobs=$(build_jobs)
mkdir -p "$dir"
# Files changed while the build runs must count as newer than its stamp: the stamp gets the
# time the build started.
touch "$dir/build-started"
stamp="$(sources_digest) $compiler"

# The training: the search benchmark's positions and a spread of positions from real games,
# each searched from a new game to a fixed depth, as an engine driven over UCI.
training_fens() {
  cat <<'EOF'
rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
4r3/1b2rp1k/1p1q1bpp/pP1p3P/P1pP4/4PB2/2Q2PP1/2R1RNK1 w - - 0 1
2k5/pb1r1pr1/8/1qNp4/1ppB4/6P1/1P3PBP/R4RK1 b - - 0 1
r3k2r/1pq1npp1/p6p/3pP2P/1P1Qb3/5N2/P3BPP1/R3K2R w KQkq - 0 19
r2nr1k1/pppbqpp1/3p1n1p/4p3/B2PP2B/2P2N2/P1P2PPP/1R1QR1K1 w - - 4 13
r4rk1/p3npp1/3q3p/1p1p4/2pPn3/2P1N1PP/PP2NP2/R1Q2RK1 w - - 0 18
8/1p3p2/p4nk1/3p3p/1P1N3P/2P1r1P1/4R1K1/8 b - - 2 47
8/1bPk2p1/P2N3p/5p2/3P4/2K5/7P/8 w - - 3 41
4k3/1p3p2/4b1r1/p1p1Bp2/2P1pP2/7P/P3BK2/6RR b - - 3 32
EOF
  grep -v '^#' "$root/tests/shared/data/positions.epd" | awk 'NR % 100 == 50'
}

train() {
  coproc ENGINE { cd "$dir" && ./engine64; }
  local line
  wait_for() { while read -r line <&"${ENGINE[0]}"; do [[ $line == "$1"* ]] && return 0; done; return 1; }
  echo "uci" >&"${ENGINE[1]}"; wait_for uciok
  echo "setoption name Hash value 16" >&"${ENGINE[1]}"
  while read -r fen; do
    printf 'ucinewgame\nposition fen %s\ngo depth 10\n' "$fen" >&"${ENGINE[1]}"
    wait_for bestmove
  done < <(training_fens)
  # The children end first, each after writing its whole profile: at quit the main process does
  # not wait for them, and a child that is still writing when its parent has ended is killed,
  # leaving a truncated profile. Fewer processes make the pool stop them and wait.
  echo "setoption name Max CPUs value 1" >&"${ENGINE[1]}"; wait_for "info string Max CPUs set to"
  echo "quit" >&"${ENGINE[1]}"
  wait "$ENGINE_PID"
}

say "building the fast engine64 in $dir with $compiler (profile-guided, a few minutes, once)"
say "configuring the instrumented engine"
rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/profile"  # the compiler may have changed
cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_C_COMPILER="$c_compiler" \
      -DCMAKE_BUILD_TYPE=Release -DZELVO_LTO=ON \
      -DZELVO_NATIVE=ON -DZELVO_NO_PIE=ON -DZELVO_PROFILE=generate >/dev/null
say "building the instrumented engine (step 1 of 3, $jobs jobs)"
cmake --build "$dir" -j "$jobs" --target engine64
say "training: the instrumented engine searches $(training_fens | wc -l) positions (step 2 of 3)"
train
if [ "$compiler" = clang++ ]; then
  # Every process ends cleanly, so each profile is whole; a file cut short all the same (a
  # process killed from outside) is left out rather than failing the build.
  llvm-profdata merge --failure-mode=all -o "$dir/profile/engine.profdata" "$dir"/profile/engine-*.profraw
fi
say "building the final engine with the profile (step 3 of 3)"
cmake -S "$root" -B "$dir" -DZELVO_PROFILE=use >/dev/null
cmake --build "$dir" -j "$jobs" --target engine64
echo "$stamp" >"$stamp_file"
touch -r "$dir/build-started" "$stamp_file"
say "built $dir/engine64"
