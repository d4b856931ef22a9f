#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...] [-- build targets...]: configures and builds one build
# tree (everything in it, or only the targets named after "--"). ZELVO_JOBS=N sets the number of
# build jobs (by default, every processor). ZELVO_WERROR=ON makes every warning of the compiler or
# the linker an error (CI builds so); without it, warnings only print.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
dir=$1; shift
options=() targets=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
if [ $# -gt 0 ]; then shift; targets=(--target "$@"); fi
jobs=$(build_jobs)
say "configuring $dir"
cmake -S "$root" -B "$root/$dir" -DZELVO_WERROR="${ZELVO_WERROR:-OFF}" "${options[@]}" >/dev/null
say "building $dir${targets:+ (${targets[*]:1})} with $jobs jobs"
cmake --build "$root/$dir" -j "$jobs" "${targets[@]}"
